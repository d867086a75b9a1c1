/*
 * Builds and runs the share sheet. setUpWithParentVC stores the payload and the completion, then
 * initTheView puts the sheet into the parent's view over a transparent black mask, loads the
 * layout just below the screen's bottom edge and wires the grid, and displayTheView slides it up.
 * The grid's callbacks read m_shareArray, whose order must match the ShareTarget indices, because
 * a tapped item's index goes to the facade as the target. The facade's answer returns through
 * onShareResult, which hides the sheet and calls the completion at most once.
 */
#include "social/ShareView.h"

#include <cmath>
#include <mutex>

#include "social/SocialManager.h"
#include "ui/Animation.h"
#include "ui/Device.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "views/KpSize.h"

std::shared_ptr<ShareView> ShareView::create(const ui::Rect& frame) { return std::make_shared<ShareView>(frame); }

// Whatever frame is passed, the sheet is resized to the main screen at the origin, so the mask
// made from bounds() covers the whole screen.
ShareView::ShareView(const ui::Rect& frame) : ui::View(frame) {
    const ui::Rect screen = ui::Screen::main().bounds();
    setFrame({0, 0, screen.width(), screen.height()});
}

// These names must match the outlet names in the "ShareView" layout; they are held weakly, so the
// views stay owned by the hierarchy.
std::vector<ui::Outlet> ShareView::outlets() {
    return {ui::outlet("myCollectionView", m_myCollectionView), ui::outlet("cancelBtn", m_cancelBtn),
            ui::outlet("flowLayout", m_flowLayout)};
}

std::vector<ui::Action> ShareView::actions() { return {ui::action("cancelBtnClick", this, &ShareView::cancelBtnClick)}; }

void ShareView::setUpWithParentVC(std::shared_ptr<ui::ViewController> parentVC, ShareInfoObj shareInfoObj,
                                  ShareResultBlock completion) {
    // The parent must be stored before initTheView, which reads parentVC() to attach the sheet.
    m_parentVC = std::move(parentVC);
    m_shareInfoObj = std::move(shareInfoObj);
    m_shareCompletion = std::move(completion);
    initTheView();
    displayTheView();
}

void ShareView::initTheView() {
    // The sheet must already be owned by a shared pointer, as create() makes it, before this runs.
    auto self = std::static_pointer_cast<ShareView>(shared_from_this());
    // With no live parent the sheet is still built and animated but sits in no hierarchy, so it is
    // never seen.
    if (auto parent = parentVC()) parent->view()->addSubview(self);

    m_maskView = ui::View::create(bounds());
    m_maskView->setBackgroundColor(ui::Color::black());
    // The mask starts fully clear and fades to kMaskAlpha in displayTheView; it is added first so
    // it lies beneath the sheet.
    m_maskView->setAlpha(0);
    addSubview(m_maskView);

    // Loading with this as the owner fills the weak outlets and connects the cancel button's
    // action.
    const ui::NibContents nib = ui::Nib::load("ShareView", this);
    m_customView = nib.topLevelViews.back();
    KpSize::setWidth(*m_customView, KpSize::width(*this));
    // The sheet's top sits at the screen's height, just off the bottom: with a screen 800 high and
    // a sheet 200 high, the top is 800 and displayTheView raises it to 600.
    KpSize::setTop(*m_customView, KpSize::height(*this));
    addSubview(m_customView);

    if (auto grid = myCollectionView()) {
        // The identifier must match the one used by dequeueReusableCell in cellForItemAtIndexPath.
        grid->registerNib("ShareCell", kCellIdentifier);
        grid->setDataSource(self);
        grid->setDelegate(self);
    }
    // Order is load-bearing: item 0 to 4 must be WeChat chat, moments, Weibo, QQ, Qzone, as in
    // ShareTarget, since the item index is passed on as the target.
    m_shareArray = {{"share_button_w.png", "微信"},
                    {"share_button_p.png", "朋友圈"},
                    {"share_button_x.png", "微博"},
                    {"share_button_q.png", "QQ"},
                    {"share_button_k.png", "QQ空间"}};
}

void ShareView::displayTheView() {
    std::weak_ptr<ShareView> weak = std::static_pointer_cast<ShareView>(shared_from_this());
    ui::animate(
        kSlideDuration,
        [this] {
            // The move is relative to where the sheet stands, so it relies on initTheView having
            // placed it exactly below the screen.
            KpSize::setTop(*m_customView, KpSize::top(*m_customView) - KpSize::height(*m_customView));
            m_maskView->setAlpha(kMaskAlpha);
        },
        [weak](bool) {
            // The dimmed area closes the sheet only once the sheet is fully in.
            auto self = weak.lock();
            if (!self) return;
            self->m_maskView->addGestureRecognizer(
                ui::TapGestureRecognizer::create(ui::bind(self, &ShareView::hideView, "hideView")));
        });
    // The reload happens after m_shareArray is filled, so the grid asks for all five items.
    if (auto grid = myCollectionView()) grid->reloadData();
}

void ShareView::hideView(ui::Object*) {
    std::weak_ptr<ShareView> weak = std::static_pointer_cast<ShareView>(shared_from_this());
    ui::animate(
        kSlideDuration,
        [this] {
            // Hiding returns the top to the screen's height, the same spot initTheView chose; the
            // sheet is removed only once the slide has finished.
            KpSize::setTop(*m_customView, KpSize::height(*this));
            m_maskView->setAlpha(0);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->removeFromSuperview();
        });
}

void ShareView::cancelBtnClick(ui::Object* sender) { hideView(sender); }

int ShareView::numberOfItemsInSection(ui::CollectionView&, int) { return static_cast<int>(m_shareArray.size()); }

std::shared_ptr<ui::CollectionViewCell> ShareView::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                          const ui::IndexPath& indexPath) {
    auto cell = collectionView.dequeueReusableCell(kCellIdentifier, indexPath);
    // at() throws std::out_of_range for an item past the five targets.
    const auto& [imageName, label] = m_shareArray.at(static_cast<std::size_t>(indexPath.item()));
    // Tags 100 and 101 name the image and label inside the cell layout; a missing or differently
    // typed view is left untouched.
    if (auto image = std::dynamic_pointer_cast<ui::ImageView>(cell->viewWithTag(kImageTag)))
        image->setImage(ui::Image::named(imageName));
    if (auto text = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(kLabelTag))) text->setText(label);
    return cell;
}

std::optional<ui::Size> ShareView::sizeForItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath&) {
    const auto& layout = collectionView.collectionViewLayout();
    // No value keeps the layout's own item size.
    if (!layout || m_shareArray.empty()) return std::nullopt;
    const double count = static_cast<double>(m_shareArray.size());
    const double room = collectionView.bounds().width() - layout->sectionInset.left - layout->sectionInset.right -
                        (count - 1) * layout->minimumInteritemSpacing;
    // Example: width 320, insets 10 and 10, spacing 10, item width 60 give room 320 - 20 - 40 =
    // 260, below 5 × 60 = 300, so each item becomes floor(260 / 5) = 52 wide with the layout's
    // height.
    if (room >= count * layout->itemSize.width) return std::nullopt;
    return ui::Size{std::floor(room / count), layout->itemSize.height};
}

std::optional<ui::EdgeInsets> ShareView::insetForSectionAtIndex(ui::CollectionView& collectionView, int) {
    const auto& layout = collectionView.collectionViewLayout();
    if (!layout) return std::nullopt;
    const double count = static_cast<double>(m_shareArray.size());
    // Example: width 414, item width 60, spacing 10 give a row of 300 + 40 = 340 and sides of 37,
    // more than a left inset of 10, so both sides become 37. On a 320 screen the side is negative
    // and the layout's insets stay.
    const double row = count * layout->itemSize.width + (count - 1) * layout->minimumInteritemSpacing;
    const double side = (collectionView.bounds().width() - row) / 2;
    if (side <= layout->sectionInset.left) return std::nullopt;
    ui::EdgeInsets inset = layout->sectionInset;
    inset.left = inset.right = std::floor(side);
    return inset;
}

void ShareView::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
    const int index = indexPath.item();
    std::string title = m_shareInfoObj.shareTitle;
    // Only Weibo gets the link in its text: title "T" with no Weibo title and url "u" becomes
    // "T>>u"; the other targets get shareTitle unchanged.
    if (index == ShareTarget::Sina) {
        const std::string& head =
            m_shareInfoObj.shareSinaTitle.empty() ? m_shareInfoObj.shareTitle : m_shareInfoObj.shareSinaTitle;
        title = head + ">>" + m_shareInfoObj.shareUrl;
    }
    // The facade keeps the block until the next share to that platform; it keeps this sheet
    // with it, so that a late answer still reaches the caller.
    auto self = std::static_pointer_cast<ShareView>(shared_from_this());
    // The grid index is the target index; the block holds the sheet strongly until the facade
    // drops it.
    SocialManager::sharedInstance().shareToPlayformWithIndex(
        index, m_shareInfoObj.shareUrl, title, m_shareInfoObj.shareContent, m_shareInfoObj.shareImageUrl,
        m_shareInfoObj.shareLocalImage, [self](bool success) { self->onShareResult(success); });
}

void ShareView::onShareResult(bool success) {
    // One result per sheet: a second answer (a replaced sheet's, or a repeated one) pays nothing.
    if (m_resultDelivered) return;
    // The flag is set before hiding and calling back, so a call re-entering from the completion is
    // ignored.
    m_resultDelivered = true;
    hideView(nullptr);
    if (m_shareCompletion) m_shareCompletion(success);
}

namespace SocialClasses {

void registerClasses() {
    static std::once_flag once;
    // call_once makes repeated calls, from any thread, register only the first time.
    std::call_once(once, [] {
        ui::NibRegistry::registerOwner("ShareView", [] { return ShareView::create(); });
        // The cell layout gets an owner that makes no object.
        ui::NibRegistry::registerOwner("ShareCell", [] { return nullptr; });
    });
}

}  // namespace SocialClasses
