/*
 * Fills a favourites row and opens the picture viewer from it, for phone and tablet alike. The
 * base class does all the filling and keeps the puzzle. Each subclass adds its own picture
 * outlets, names its picture action, and tells the base through pictureView and pictureHeight
 * which view and constraint to pass on.
 */
#include "screens/favourites/MyCollectCell.h"

#include "screens/PuzzlePicture.h"
#include "screens/favourites/FavouritesClasses.h"
#include "screens/goToVC.h"

namespace {
// Pairs a result text with its label colour; a type of 1, for instance, picks the second entry and
// pure green.
struct Result {
    const char* text;
    ui::Color color;
};
// By the puzzle's type: not answered, answered right, answered wrong.
const Result kResults[] = {{"未答", ui::Color{1, 0, 0, 1}}, {"答对了", ui::Color{0, 1, 0, 1}}, {"答错了", ui::Color{0.5, 0, 0.5, 1}}};
}  // namespace

MyCollectCellBase::MyCollectCellBase() { FavouritesClasses::registerClasses(); }

std::vector<ui::Outlet> MyCollectCellBase::outlets() {
    return {ui::outlet("bgView", m_bgView), ui::outlet("puzzleLabel", m_puzzleLabel),
            ui::outlet("resultLabel", m_resultLabel), ui::outlet("timeLabel", m_timeLabel),
            ui::outlet("gameImageView", m_gameImageView)};
}

void MyCollectCellBase::awakeFromNib() {
    ui::TableViewCell::awakeFromNib();
    if (auto card = bgView()) card->layer().setCornerRadius(kCornerRadius);
}

void MyCollectCellBase::configCellWithObj(const std::shared_ptr<PuzzleObj>& obj) {
    static const PuzzleObj kNone;
    const PuzzleObj& p = obj ? *obj : kNone;
    // Only types 0 to 2 touch the label; any other, such as -1 or 3, leaves its text and colour as
    // they were.
    if (auto label = resultLabel(); label && p.type >= 0 && p.type < int(std::size(kResults))) {
        label->setText(kResults[p.type].text);
        label->setTextColor(kResults[p.type].color);
    }
    if (auto label = timeLabel()) label->setText(p.collectTime);
    if (auto label = puzzleLabel()) label->setText(p.title);

    puzzle_picture::show(p.imageSrc, pictureView(), pictureHeight(), gameImageView());
    m_puzzleObj = obj;
}

void MyCollectCellBase::openBigPic() {
    // With no puzzle kept, the viewer is opened on an empty source.
    goToVC::sharedInstance().goToShowBigPicWithImageSrc(m_puzzleObj ? m_puzzleObj->imageSrc : std::string());
}

std::vector<ui::Outlet> MyCollectCell::outlets() {
    auto list = MyCollectCellBase::outlets();
    list.push_back(ui::outlet("puzzleImageBgView", m_puzzleImageBgView));
    list.push_back(ui::outlet("imageViewBgViewHeight", m_imageViewBgViewHeight));
    return list;
}

std::vector<ui::Action> MyCollectCell::actions() { return {ui::action("showBigPic", this, &MyCollectCell::showBigPic)}; }

std::vector<ui::Outlet> MyCollectCellD::outlets() {
    auto list = MyCollectCellBase::outlets();
    list.push_back(ui::outlet("imageBgViewHeight", m_imageBgViewHeight));
    return list;
}

// The tablet's layout names its picture action goShowBigPic and the phone's showBigPic; both end
// in openBigPic.
std::vector<ui::Action> MyCollectCellD::actions() {
    return {ui::action("goShowBigPic", this, &MyCollectCellD::goShowBigPic)};
}
