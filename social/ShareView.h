#pragma once
// The share sheet: a dimmed full-screen layer with a sheet of five share targets that slides up
// from the bottom. The chosen target goes with the payload to the social facade; the facade's
// result slides the sheet away and then reaches the caller's completion, once per sheet.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "social/ShareInfoObj.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/LayoutLoader.h"
#include "ui/View.h"
#include "ui/ViewController.h"

class ShareView : public ui::View,
                  public ui::NibOwner,
                  public ui::CollectionViewDataSource,
                  public ui::CollectionViewDelegate {
public:
    static constexpr double kSlideDuration = 0.3;
    static constexpr double kMaskAlpha = 0.5;
    static constexpr int kImageTag = 100;
    static constexpr int kLabelTag = 101;
    static constexpr const char* kCellIdentifier = "ShareIdentifier";

    // Takes the screen's bounds whatever frame it is given.
    static std::shared_ptr<ShareView> create(const ui::Rect& frame = {});
    explicit ShareView(const ui::Rect& frame = {});

    // Keeps the three values, builds the sheet in the parent's view and slides it in. Called
    // once, right after the sheet is made.
    void setUpWithParentVC(std::shared_ptr<ui::ViewController> parentVC, ShareInfoObj shareInfoObj,
                           ShareResultBlock completion);
    void initTheView();
    void displayTheView();
    // Slides the sheet out and removes it; the completion is not called.
    void hideView(ui::Object* sender);
    void cancelBtnClick(ui::Object* sender);

    // The grid.
    int numberOfItemsInSection(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    // The five targets keep to one row: narrower on a narrow screen, centred on a wide one.
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                   const ui::IndexPath& indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView, int section) override;

    // The layout file's outlets and action.
    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;
    std::weak_ptr<void> nibOwnerReference() override { return weak_from_this(); }

    const std::shared_ptr<ui::View>& customView() const { return m_customView; }
    std::shared_ptr<ui::CollectionView> myCollectionView() const { return m_myCollectionView.lock(); }
    std::shared_ptr<ui::Button> cancelBtn() const { return m_cancelBtn.lock(); }
    const std::shared_ptr<ui::View>& maskView() const { return m_maskView; }
    std::shared_ptr<ui::ViewController> parentVC() const { return m_parentVC.lock(); }
    const ShareInfoObj& shareInfoObj() const { return m_shareInfoObj; }
    // (button image name, label) per target, in target order.
    const std::vector<std::pair<std::string, std::string>>& shareArray() const { return m_shareArray; }

private:
    // The facade's result: hides the sheet, then hands the result on, at most once per sheet.
    void onShareResult(bool success);

    std::shared_ptr<ui::View> m_customView;
    std::weak_ptr<ui::CollectionView> m_myCollectionView;
    std::weak_ptr<ui::Button> m_cancelBtn;
    std::weak_ptr<ui::CollectionViewFlowLayout> m_flowLayout;
    std::shared_ptr<ui::View> m_maskView;
    // The sheet lives in the parent's view: a strong pointer back up would keep both alive.
    std::weak_ptr<ui::ViewController> m_parentVC;
    ShareInfoObj m_shareInfoObj;
    ShareResultBlock m_shareCompletion;
    std::vector<std::pair<std::string, std::string>> m_shareArray;
    bool m_resultDelivered = false;
};

namespace SocialClasses {
// Registers the layout files' owners; calling it again changes nothing.
void registerClasses();
}  // namespace SocialClasses
