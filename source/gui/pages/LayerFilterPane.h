#pragma once

#include "SelectionPage.h"
#include "gui/widgets/ComboBoxVT.h"
#include "gui/widgets/MultiValueTreeWidgetAdapter.h"

/** The Filter page of the selected layers. Not built yet: it remembers its
    layers and the filter-type chooser that the sound editor places in the
    page's tab button. */
class LayerFilterPane final : public SelectionPage
{
public:
    using TypeChooser = murl::MultiValueTreeWidgetAdapter<murl::ComboBoxVT>;
    using SelectionPage::SelectionPage;

    /** The chooser in the tab button (owned by the sound editor). */
    void setTabTypeCombo (TypeChooser* chooser) noexcept   { typeChooser = chooser; }
    TypeChooser* getTabTypeCombo() const noexcept           { return typeChooser; }

private:
    TypeChooser* typeChooser = nullptr;
};
