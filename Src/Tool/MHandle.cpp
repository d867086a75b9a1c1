#include "Src/Tool/MHandle.h"

#include <algorithm>
#include <cmath>

#include "foundation/Config.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "views/TextMeasure.h"

MHandle& MHandle::sharedInstance() {
    // Made on the first call, never released: it lives for the whole process.
    static const std::shared_ptr<MHandle> instance = [] {
        std::shared_ptr<MHandle> handle(new MHandle());
        handle->init();
        return handle;
    }();
    // The center can be emptied while the process runs on (the test harness does so between
    // games); each later game must be observed all the same.
    instance->ensureObservers();
    return *instance;
}

MHandle::MHandle() = default;

void MHandle::init() {
    foundation::Config::shared().define(kAppStoreIdSetting, kBuiltinAppStoreId);
    ensureObservers();
}

void MHandle::ensureObservers() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    if (!m_observerTokens.empty() &&
        std::all_of(m_observerTokens.begin(), m_observerTokens.end(),
                    [&](auto token) { return center.isObserving(token); }))
        return;
    for (auto token : m_observerTokens) center.removeObserver(token);
    m_observerTokens.clear();

    // Tied to this object: the center never calls into it once it is gone.
    const std::weak_ptr<const void> owner = weak_from_this();
    const std::weak_ptr<MHandle> weakSelf = weak_from_this();
    m_observerTokens.push_back(center.addObserver(ui::kApplicationDidBecomeActive, owner, [weakSelf](const auto&) {
        if (auto self = weakSelf.lock()) self->doSomethingWhenAppDidBecomeActivde();
    }));
    m_observerTokens.push_back(center.addObserver(ui::kApplicationDidEnterBackground, owner, [weakSelf](const auto&) {
        if (auto self = weakSelf.lock()) self->doSomethingWhenAppDidEnterBackground();
    }));
}

bool MHandle::isPad() const { return ui::Device::current().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

// ---- Text, table and date utilities ----

float MHandle::getHeightWithText(const std::string& text, ui::Size size, const ui::Font& font) const {
    return textHeightWithin(text, size, font);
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
