#pragma once
// What the phone and tablet home screens share: the category grid filled from the server's
// category list (or, when that fails, from the copy of the last good answer in user defaults),
// the top bar and the banner. HomeViewController and HomeD only name their layout files, tile
// cells and destinations.
#include <memory>
#include <string>

#include "data/CategoryObj.h"
#include "foundation/Value.h"
#include "screens/BaseViewController.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"

class HomeScreen : public BaseViewController,
                   public ui::CollectionViewDataSource,
                   public ui::CollectionViewDelegate {
public:
    void viewDidLoad() override;

    // Requests the category list; the answer fills the grid.
    void getCategoryData();
    // Turns the answer's "records" into categoryArray (none for a null answer) and reloads the grid.
    void handleCategoryDataWithRequest(const foundation::Value& result);

    // The grid's questions.
    int numberOfItemsInSection(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::View>& navTopContentView() const { return m_navTopContentView; }
    std::shared_ptr<ui::CollectionView> myCollectionView() const { return m_myCollectionView.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    const CategoryObjArray& categoryArray() const { return m_categoryArray; }

    std::vector<ui::Outlet> outlets() override;

protected:
    explicit HomeScreen(std::string nibName);

    // The family's differences.
    virtual std::string cellNibName() const = 0;
    virtual std::string cellReuseIdentifier() const = 0;
    // Opens the game screen of the family for a category.
    virtual void openCategory(const CategoryObj& category) = 0;

private:
    void onCategoryAnswer(const foundation::Value& result, bool success);

    std::shared_ptr<ui::View> m_navTopContentView;
    std::weak_ptr<ui::CollectionView> m_myCollectionView;
    std::weak_ptr<ui::Label> m_titleLabel;
    CategoryObjArray m_categoryArray;
};
