#pragma once
// The app-wide utility object: one instance for the process, made on first use.
//
// It gathers the app's loose services; each group of operations below is one concern:
//   - device: the tablet question;
//   - text, table and date utilities (stateless);
//   - activation work (daily reward, rating prompt, backup exclusion) and its observers;
//   - background work (the user upload, the background task) and the share entry.
// Held by a shared_ptr, so that the dialogs and alerts it answers can hold it weakly.
#include <memory>
#include <string>

#include "foundation/Calendar.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/TableView.h"

class MHandle : public std::enable_shared_from_this<MHandle> {
public:
    static MHandle& sharedInstance();
    MHandle(const MHandle&) = delete;
    MHandle& operator=(const MHandle&) = delete;

    // ---- Device ----
    // True on a tablet; the application delegate reads it once at launch.
    bool isPad() const;

    // ---- Text, table and date utilities ----
    // The height of the text laid out within the bound in the font, rounded up to a whole point.
    float getHeightWithText(const std::string& text, ui::Size size, const ui::Font& font) const;
    // Hides the separator lines below the table's last row (an empty footer view).
    void setExtraCellLineHidden(ui::TableView& tableView) const;
    // The current moment's Gregorian components in the device's time zone.
    foundation::DateComponents getDateDetailInfo() const;
    // The current date and time as "2015-5-3 9:5": no zero padding, one blank between.
    std::string getCurrentDateAndTime() const;

    // ---- Activation work ----
    // (Daily reward, rating prompt and backup exclusion go here, with the observers that
    // init() registers.)

    // ---- Background work and share entry ----
    // (The user upload, the background task and the share entry go here.)

private:
    MHandle();
    // Registers the life-cycle observers; runs once, right after the instance is made.
    void init();
};
