/*
 * A home-grid category kept as three texts (id, name, logo source) that can be archived by key
 * under the class name "CategoryObj".
 */
#pragma once
// One category of the home grid.
#include <memory>
#include <string>
#include <vector>

#include "foundation/Archive.h"

struct CategoryObj : foundation::Archivable {
    std::string categoryId;
    std::string name;
    std::string logoSrc;

    // Keyed archiving: "1" categoryId, "2" name, "3" logoSrc.
    std::string archiveClassName() const override { return "CategoryObj"; }
    void encode(foundation::Coder& coder) const override;
    static std::shared_ptr<CategoryObj> decode(const foundation::Coder& coder);
    foundation::Value property(const std::string& name) const override;
};

using CategoryObjArray = std::vector<std::shared_ptr<CategoryObj>>;
