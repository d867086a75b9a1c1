#include "data/DataSettings.h"

#include "data/CategoryObj.h"
#include "data/UserObj.h"
#include "data/answerObj.h"
#include "foundation/Archive.h"
#include "foundation/Config.h"

namespace {
constexpr const char* kPassphraseSetting = "dbPassphrase";
// 11 letters and 4 punctuation marks. Stored databases can only be read with the passphrase
// they were written with, so this value never changes.
constexpr const char* kBuiltinPassphrase = "BrainTeaser!?#&";
}  // namespace

void registerDataSettings() {
    foundation::Config::shared().define(kPassphraseSetting, kBuiltinPassphrase);
    foundation::registerArchivable<answerObj>("answerObj");
    foundation::registerArchivable<CategoryObj>("CategoryObj");
    foundation::registerArchivable<UserObj>("UserObj");
}

std::string databasePassphrase() { return foundation::Config::shared().get(kPassphraseSetting); }

