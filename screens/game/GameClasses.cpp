/*
 * Registers the two answer cell classes under the table cell base, and a layout owner for each
 * game screen and cell. The call_once makes every call after the first do nothing, so each
 * screen's construction can call it.
 */
#include "screens/game/GameClasses.h"

#include <mutex>

#include "screens/game/AnswerCell.h"
#include "screens/game/GamePlayD.h"
#include "screens/game/GamePlayVC.h"
#include "ui/LayoutLoader.h"

namespace GameClasses {

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ui::ViewRegistry::registerClass<AnswerCell>("AnswerCell", "TableViewCell");
        ui::ViewRegistry::registerClass<AnswerCellD>("AnswerCellD", "TableViewCell");
        ui::NibRegistry::registerOwner("GamePlayVC", [] { return std::make_shared<GamePlayVC>("GamePlayVC"); });
        ui::NibRegistry::registerOwner("GamePlayD", [] { return std::make_shared<GamePlayD>("GamePlayD"); });
        // The cell layouts get a factory that returns null, while each screen's layout builds a
        // new controller named after it.
        ui::NibRegistry::registerOwner("AnswerCell", [] { return nullptr; });
        ui::NibRegistry::registerOwner("AnswerCellD", [] { return nullptr; });
    });
}

}  // namespace GameClasses
