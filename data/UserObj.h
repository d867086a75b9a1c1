#pragma once
// Declared for completeness; nothing in the game uses it.
#include <memory>
#include <string>

#include "foundation/Archive.h"
#include "foundation/Value.h"

class UserObj : public foundation::Archivable {
public:
    static UserObj& sharedInstance();

    foundation::Value::Array collectArray;

    // Keyed archiving: "1" collectArray.
    std::string archiveClassName() const override { return "UserObj"; }
    void encode(foundation::Coder& coder) const override;
    static std::shared_ptr<UserObj> decode(const foundation::Coder& coder);
};
