#include "social/ShareView.h"

#include "ui/Device.h"

std::shared_ptr<ShareView> ShareView::create(const ui::Rect& frame) { return std::make_shared<ShareView>(frame); }

ShareView::ShareView(const ui::Rect& frame) : ui::View(frame) {
    const ui::Rect screen = ui::Screen::main().bounds();
    setFrame({0, 0, screen.size.width, screen.size.height});
}

void ShareView::setUpWithParentVC(std::shared_ptr<ui::ViewController> parentVC, ShareInfoObj shareInfoObj,
                                  ShareResultBlock completion) {
    m_parentVC = std::move(parentVC);
    m_shareInfoObj = std::move(shareInfoObj);
    m_shareCompletion = std::move(completion);
    if (m_parentVC) m_parentVC->view()->addSubview(shared_from_this());
}
