/*
 * Tests text handling built on pango. One test checks that font names map to the expected
 * families, both in the font object and in what pango actually draws. Another checks that text
 * measurement respects width, height and line limits, including the minimum of one line and the
 * rounding a label applies. A third checks how a button lays out its image and title and falls
 * back to the normal-state title. Each test holds a UiSession for its whole run.
 */
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <cmath>

#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/Ui.h"

namespace {

class TextTest : public testsupport::EnvironmentTest {
protected:
    testsupport::UiSession session;
};

// The family pango actually draws with for the font.
std::string drawnFamily(const ui::Font& font) {
    // Lays out a single character with no size limits and reads the font of the first run on the
    // first line, which is the font pango picked after any fallback.
    PangoLayout* layout = ui::createTextLayout(ui::measuringContext(), "字", font, ui::kUnbounded, ui::kUnbounded, 0,
                                               ui::LineBreakMode::WordWrap, ui::TextAlignment::Left);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    auto run = static_cast<PangoGlyphItem*>(line->runs->data);
    PangoFontDescription* desc = pango_font_describe(run->item->analysis.font);
    std::string family = pango_font_description_get_family(desc);
    // pango_font_describe returns a new description that the caller frees, and the layout is a
    // GObject released with unref; the family is copied into a std::string before either is
    // released.
    pango_font_description_free(desc);
    g_object_unref(layout);
    return family;
}

TEST_F(TextTest, FamiliesMapThroughTheFontTable) {
    EXPECT_EQ(ui::Font("迷你简卡通", 15).resolvedFamily(), "LXGW WenKai");
    EXPECT_EQ(ui::Font::system(14).resolvedFamily(), "WenQuanYi Micro Hei");
    // resolvedFamily gives only the mapped name, so drawnFamily checks that pango really draws
    // with it.
    EXPECT_EQ(drawnFamily(ui::Font("迷你简卡通", 15)), "LXGW WenKai");
    EXPECT_EQ(drawnFamily(ui::Font::system(14)), "WenQuanYi Micro Hei");
    EXPECT_TRUE(ui::Font::named("迷你简卡通", 12).has_value());
    // named returns empty for a family the mapping does not know.
    EXPECT_FALSE(ui::Font::named("No Such Family", 12).has_value());
}

TEST_F(TextTest, MeasuresWrappedTextWithinItsBounds) {
    ui::Font font = ui::Font::system(14);
    std::string text = "一个很长的提示：请检查网络设置，然后再试一次。这一句足够长，会折成好几行。";
    ui::Size oneLine = ui::textSize("请检查网络设置", font);
    // Seven characters at 14 points must measure between 6 and 8 ems wide.
    EXPECT_GT(oneLine.width, 14 * 6);
    EXPECT_LT(oneLine.width, 14 * 8);
    double line = oneLine.height;
    EXPECT_GT(line, 14);

    ui::Size wrapped = ui::textSize(text, font, {200, ui::kUnbounded});
    EXPECT_LE(wrapped.width, 200);
    // At least three lines, with one point of slack for rounding.
    EXPECT_GE(wrapped.height, 3 * line - 1);

    // Only lines that fit the height count (one at least); a line limit cuts too.
    EXPECT_NEAR(ui::textSize(text, font, {200, 2.5 * line}).height, 2 * line, 1);
    // A height of 5 is less than one line, yet one line is still counted.
    EXPECT_NEAR(ui::textSize(text, font, {200, 5}).height, line, 1);
    EXPECT_NEAR(ui::textSize(text, font, {200, ui::kUnbounded}, 2).height, 2 * line, 1);
    EXPECT_EQ(ui::textSize("", font, {200, 40}), (ui::Size{0, 0}));

    // A label rounds its measured height up to whole points.
    auto label = ui::Label::create();
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setText(text);
    double measured = label->measuredHeight(200);
    // Equals the ceiling of the raw measurement of the same text at width 200.
    EXPECT_EQ(measured, std::ceil(wrapped.height));
}

TEST_F(TextTest, ButtonsLayOutImageAndTitleByAlignment) {
    auto button = ui::Button::create({0, 0, 200, 40});
    button->setTitle(std::string("提交答案"));
    button->titleLabel()->setFont(ui::Font("迷你简卡通", 17));
    button->setImage(testsupport::demoPicture(40, 40));  // 20 x 20 points at scale 2
    button->layoutIfNeeded();
    auto title = button->titleLabel()->frame();
    auto image = button->imageView()->frame();
    EXPECT_EQ(image.size, (ui::Size{20, 20}));
    // The image and the title touch with no gap between them.
    EXPECT_EQ(image.maxX(), title.x()) << "the image sits just left of the title";
    EXPECT_NEAR((image.x() + title.maxX()) / 2, 100, 0.5) << "centred together";

    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    button->layoutIfNeeded();
    // Left alignment moves the pair to the button's left edge.
    EXPECT_EQ(button->imageView()->frame().x(), 0);

    // A title set for the normal state shows in every state without its own.
    button->setTitle(std::string("答对了"), ui::ControlState::Normal);
    button->setEnabled(false);
    EXPECT_EQ(button->currentTitle(), "答对了");
}

}  // namespace
