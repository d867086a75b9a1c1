#pragma once
// The share sheet: a dimmed full-screen layer with a sheet of five share targets that slides up
// from the bottom. The chosen target goes with the payload to the social facade; the facade's
// result slides the sheet away and then reaches the caller's completion.
#include <memory>

#include "social/ShareInfoObj.h"
#include "ui/View.h"
#include "ui/ViewController.h"

class ShareView : public ui::View {
public:
    // Takes the screen's bounds whatever frame it is given.
    static std::shared_ptr<ShareView> create(const ui::Rect& frame = {});
    explicit ShareView(const ui::Rect& frame = {});

    // Keeps the three values, builds the sheet in the parent's view and slides it in. Called
    // once, right after the sheet is made.
    void setUpWithParentVC(std::shared_ptr<ui::ViewController> parentVC, ShareInfoObj shareInfoObj,
                           ShareResultBlock completion);

    const std::shared_ptr<ui::ViewController>& parentVC() const { return m_parentVC; }
    const ShareInfoObj& shareInfoObj() const { return m_shareInfoObj; }

private:
    std::shared_ptr<ui::ViewController> m_parentVC;
    ShareInfoObj m_shareInfoObj;
    ShareResultBlock m_shareCompletion;
};
