#pragma once
// The tile of a category in the home grid: a round background, the category's logo and its
// name. CategoryCell serves the phone grid, CategoryCellD the tablet one; they differ only in
// their layout files and the size of the name.
#include <memory>

#include "data/CategoryObj.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutLoader.h"

class CategoryCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    CategoryCell();

    // Shapes the tile once: the background becomes a circle of its width in the layout file.
    void awakeFromNib() override;
    // Shows the category: its logo (loaded, no placeholder) and its name.
    void configCellWithObj(const CategoryObj& obj);

    std::shared_ptr<ui::View> cellBgView() const { return m_cellBgView.lock(); }
    std::shared_ptr<ui::ImageView> logoImageView() const { return m_logoImageView.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return m_nameLabel.lock(); }

    std::vector<ui::Outlet> outlets() override;
    std::weak_ptr<void> nibOwnerReference() override { return weak_from_this(); }

protected:
    virtual double nameFontSize() const { return 14; }

private:
    std::weak_ptr<ui::View> m_cellBgView;
    std::weak_ptr<ui::ImageView> m_logoImageView;
    std::weak_ptr<ui::Label> m_nameLabel;
};
