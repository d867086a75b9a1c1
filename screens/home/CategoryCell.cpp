/*
 * Binds a home grid tile to its layout file and fills it from a category object.
 */
#include "screens/home/CategoryCell.h"

#include "network/AFGetData.h"
#include "screens/home/HomeClasses.h"
#include "views/CartoonFont.h"

// Every tile's construction calls registerClasses. Because the registration runs once, later tiles
// only pass the once check.
CategoryCell::CategoryCell() { HomeClasses::registerClasses(); }

std::vector<ui::Outlet> CategoryCell::outlets() {
    return {ui::outlet("cellBgView", m_cellBgView), ui::outlet("logoImageView", m_logoImageView),
            ui::outlet("nameLabel", m_nameLabel)};
}

void CategoryCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    if (auto background = cellBgView()) {
        // The corner radius is half the width, e.g. 80 wide gives 40, which rounds a square
        // background into a circle. Masking clips its contents to that shape.
        background->layer().setCornerRadius(background->frame().width() / 2);
        background->layer().setMasksToBounds(true);
    }
}

void CategoryCell::configCellWithObj(const CategoryObj& obj) {
    if (auto logo = logoImageView()) AFGetData::sharedInstance().initSDWebImage(obj.logoSrc, logo, nullptr, nullptr);
    if (auto name = nameLabel()) {
        name->setText(obj.name);
        // nameFontSize is virtual, so a CategoryCellD gets 28 here and a phone tile 14.
        name->setFont(cartoonFont(nameFontSize()));
    }
}
