#pragma once

#include "processor/DataFolder.h"
#include "support/TemporaryHome.h"

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace drumvex3::test
{
/** A fresh home whose data folder holds an empty "ColorSchemes" folder, the
    folder every editor reads its colour scheme from; tests write scheme files
    into it. Lives on the test thread. */
class TemporarySchemeFolder
{
public:
    TemporarySchemeFolder() : folder (murl::getDataFolderChildPath ("ColorSchemes")) {}

    /** The scheme folder (inside the temporary home). */
    const juce::File& getFolder() const noexcept   { return folder; }

    /** Writes `fileName` (e.g. "Dark.xml") with the given text; true on success. */
    bool writeFile (const juce::String& fileName, const juce::String& text) const
    {
        return folder.getChildFile (fileName).replaceWithText (text);
    }

    /** Writes a scheme file: a "colorscheme" root with one "color" element per
        entry, each entry the element's attribute text (e.g. R"(id="x" r="1")"). */
    bool writeScheme (const juce::String& fileName, std::initializer_list<const char*> entries) const
    {
        juce::String text ("<?xml version=\"1.0\"?>\n<colorscheme>\n");
        for (const auto* entry : entries)
            text << "  <color " << entry << "/>\n";
        text << "</colorscheme>\n";
        return writeFile (fileName, text);
    }

private:
    TemporaryHome home;
    juce::File folder;
};
} // namespace drumvex3::test
