#pragma once
// The answers of a puzzle as a column of plain buttons (white, black text on the left, the
// system font): they only show the answers and do nothing when tapped. Setting the answers
// rebuilds the column; getHeight is the room the column asks for.
#include <memory>

#include "data/answerObj.h"
#include "ui/View.h"

class MultiAnswerView : public ui::View {
public:
    static constexpr double kButtonHeight = 30;
    // Buttons touch: each starts one button height below the last.
    static constexpr double kButtonStep = 30;
    // The reported height grows by more than a button per answer, so it always covers them.
    static constexpr double kReportedStep = 40;
    static constexpr double kSideInset = 20;
    static constexpr double kFontSize = 12;

    explicit MultiAnswerView(const ui::Rect& frame = {}) : ui::View(frame) {}

    const answerObjArray& answersArray() const { return m_answersArray; }
    // One button per answer, in order (tag = index), in place of every earlier subview.
    void setAnswersArray(answerObjArray answersArray);
    // 0 without answers, else 30 + 40 x (n - 1) points.
    float getHeight() const { return m_myHeight; }

private:
    answerObjArray m_answersArray;
    float m_myHeight = 0;
};
