/*
 * Rebuilds the answer column from scratch each time the answers are set, and records the height it
 * reports.
 */
#include "screens/analysis/MultiAnswerView.h"

#include "ui/Button.h"
#include "ui/Device.h"
#include "ui/Font.h"

void MultiAnswerView::setAnswersArray(answerObjArray answersArray) {
    m_answersArray = std::move(answersArray);
    removeAllSubviews();
    m_myHeight = 0;
    if (m_answersArray.empty()) return;

    // As wide as the screen less the margins, whatever this view's own width.
    const double width = ui::Screen::main().bounds().width() - 2 * kSideInset;
    for (std::size_t i = 0; i < m_answersArray.size(); ++i) {
        const auto& answer = m_answersArray[i];
        auto button = ui::Button::create({kSideInset, kButtonStep * double(i), width, kButtonHeight});
        button->setTag(int(i));
        button->setBackgroundColor(ui::Color::white());
        // A null answer gets an empty title but still takes a row.
        button->setTitle(answer ? answer->answer : std::string());
        button->setTitleColor(ui::Color::black());
        button->titleLabel()->setFont(ui::Font::system(kFontSize));
        button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
        // Keeps the text off the button's edge.
        button->setContentEdgeInsets({0, 8, 0, 8});
        addSubview(button);
        // Ends holding the value for the last index. Example: three answers give 30 + 40 x 2 =
        // 110, while the buttons end at 90.
        m_myHeight = float(kButtonHeight + kReportedStep * double(i));
    }
}
