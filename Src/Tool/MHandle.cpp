#include "Src/Tool/MHandle.h"

#include <cmath>

#include "ui/Device.h"

MHandle& MHandle::sharedInstance() {
    // Made on the first call, never released: it lives for the whole process.
    static const std::shared_ptr<MHandle> instance = [] {
        std::shared_ptr<MHandle> handle(new MHandle());
        handle->init();
        return handle;
    }();
    return *instance;
}

MHandle::MHandle() = default;

void MHandle::init() {
    // The activation and background observers are registered here.
}

bool MHandle::isPad() const { return ui::Device::current().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

// ---- Text, table and date utilities ----

float MHandle::getHeightWithText(const std::string& text, ui::Size size, const ui::Font& font) const {
    const double height = ui::textSize(text, font, size).height;
    return std::ceil(static_cast<float>(height));
}

void MHandle::setExtraCellLineHidden(ui::TableView& tableView) const {
    auto footer = ui::View::create();
    footer->setBackgroundColor(ui::Color::clear());
    tableView.setTableFooterView(footer);
}

foundation::DateComponents MHandle::getDateDetailInfo() const {
    return foundation::calendar::components(foundation::calendar::now());
}

std::string MHandle::getCurrentDateAndTime() const {
    const auto c = getDateDetailInfo();
    const std::string date = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
    const std::string time = std::to_string(c.hour) + ":" + std::to_string(c.minute);
    return date + " " + time;
}
