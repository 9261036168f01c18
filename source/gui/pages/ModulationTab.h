#pragma once

#include "SelectionPage.h"

/** The Mod page: the modulation rules of the selected layers. Not built yet. */
class ModulationTab final : public SelectionPage
{
public:
    using SelectionPage::SelectionPage;
};
