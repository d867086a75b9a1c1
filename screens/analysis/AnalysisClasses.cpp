/*
 * Registers the analysis row cell and the answer column under the class names that layout files
 * use, and the two tip screens as owners of their layout files, guarded by call_once.
 */
#include "screens/analysis/AnalysisClasses.h"

#include <mutex>

#include "screens/analysis/MultiAnswerView.h"
#include "screens/analysis/ShowTipsScreen.h"
#include "screens/analysis/TipsCell.h"

namespace AnalysisClasses {

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ui::ViewRegistry::registerClass<TipsCell>("TipsCell", "TableViewCell");
        ui::ViewRegistry::registerClass<MultiAnswerView>("MultiAnswerView", "View");
        ui::NibRegistry::registerOwner("ShowTipsVC", [] { return std::make_shared<ShowTipsVC>("ShowTipsVC"); });
        ui::NibRegistry::registerOwner("ShowTipsD", [] { return std::make_shared<ShowTipsD>("ShowTipsD"); });
        // The cell's layout file gets a factory that makes no owner.
        ui::NibRegistry::registerOwner("TipsCell", [] { return nullptr; });
    });
}

}  // namespace AnalysisClasses
