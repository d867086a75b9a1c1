#pragma once
// The tablet's category tile: CategoryCell with a larger name.
#include "screens/home/CategoryCell.h"

class CategoryCellD : public CategoryCell {
protected:
    double nameFontSize() const override { return 28; }
};
