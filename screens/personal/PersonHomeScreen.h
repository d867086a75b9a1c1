#pragma once
// What the phone and tablet personal pages share: the points balance and the numbers of right and
// wrong answers (read once, when the page loads), and five rows: the music and effects switches,
// the favourites list, the About page and clearing the picture cache. PersonHomeVC and PersonHomeD
// differ only in their layout files and destinations.
#include <memory>
#include <string>
#include <vector>

#include "screens/BaseViewController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "views/PopView.h"

class PersonHomeScreen : public BaseViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kCellNibName = "PersonCell";
    static constexpr const char* kReuseIdentifier = "PersonIdentifier";
    static constexpr int kTextTag = 101;
    static constexpr int kSwitchTag = 301;
    enum Row { MusicRow = 0, SoundRow = 1, CollectRow = 2, AboutRow = 3, ClearCacheRow = 4 };

    void viewDidLoad() override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override { return int(m_cellArray.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The switches: each flips its setting through the application, whatever the switch shows.
    void handleBackgroundMusic(ui::Object* sender);
    void handleSoundMusic(ui::Object* sender);
    // Pops the page; requests and the wait spinner are left alone.
    void goBack(ui::Object* sender);

    const std::vector<std::string>& cellArray() const { return m_cellArray; }
    const std::shared_ptr<PopView>& popView() const { return m_popView; }
    const std::shared_ptr<ui::View>& navTopContentView() const { return m_navTopContentView; }
    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    std::shared_ptr<ui::Button> backBtn() const { return m_backBtn.lock(); }
    std::shared_ptr<ui::TableView> myTableView() const { return m_myTableView.lock(); }
    const std::shared_ptr<ui::View>& headerView() const { return m_headerView; }
    std::shared_ptr<ui::Label> coinLabel() const { return m_coinLabel.lock(); }
    std::shared_ptr<ui::Label> winOrFailNumLabel() const { return m_winOrFailNumLabel.lock(); }

    std::vector<ui::Outlet> outlets() override;
    std::vector<ui::Action> actions() override;

protected:
    explicit PersonHomeScreen(std::string nibName);

    // The family's destinations.
    virtual void openMyCollect() = 0;
    virtual void openAboutUs() = 0;

private:
    // Asks for the disk cache to be cleared and shows the notice without waiting for it.
    void clearImageCache();
    // Back on the main queue after the request.
    void didAskToClearCache();

    std::vector<std::string> m_cellArray;
    std::shared_ptr<PopView> m_popView;
    std::shared_ptr<ui::View> m_navTopContentView;
    std::weak_ptr<ui::Label> m_titleLabel;
    std::weak_ptr<ui::Button> m_backBtn;
    std::weak_ptr<ui::TableView> m_myTableView;
    std::shared_ptr<ui::View> m_headerView;
    std::weak_ptr<ui::Label> m_coinLabel;
    std::weak_ptr<ui::Label> m_winOrFailNumLabel;
};

// The phone's personal page.
class PersonHomeVC : public PersonHomeScreen {
public:
    explicit PersonHomeVC(std::string nibName = "PersonHomeVC") : PersonHomeScreen(std::move(nibName)) {}

protected:
    void openMyCollect() override;
    void openAboutUs() override;
};

// The tablet's personal page.
class PersonHomeD : public PersonHomeScreen {
public:
    explicit PersonHomeD(std::string nibName = "PersonHomeD") : PersonHomeScreen(std::move(nibName)) {}

protected:
    void openMyCollect() override;
    void openAboutUs() override;
};

namespace PersonalClasses {
// Registers the pages as owners of their layout files, and the row cell's file. Runs once.
void registerClasses();
}  // namespace PersonalClasses
