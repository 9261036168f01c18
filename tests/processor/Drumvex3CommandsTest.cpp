#include "processor/Drumvex3AudioProcessor.h"
#include "support/TestProduct.h"

#include "processor/DataFolder.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/TreeHelpers.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using Drumvex3CommandsTest = FreshHomeTest;

void post (Drumvex3AudioProcessor& processor, const juce::Identifier& type, const juce::File& file = {})
{
    juce::ValueTree command (type);
    if (file != juce::File())
        command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
    processor.postGuiEvent (command);
}

juce::ValueTree bands (const Drumvex3AudioProcessor& processor)
{
    return processor.getEqTree().getChildWithName (ids::filters);
}

/** Gives the live EQ `count` bands whose "freq" is 100, 200, ... */
void setBands (Drumvex3AudioProcessor& processor, int count)
{
    auto list = bands (processor);
    const auto prototype = list.getChild (0).createCopy();
    list.removeAllChildren (nullptr);
    for (int i = 0; i < count; ++i)
    {
        auto band = prototype.createCopy();
        band.setProperty (ids::freq, 100.0 * (i + 1), nullptr);
        list.appendChild (band, nullptr);
    }
}

juce::Array<double> bandFrequencies (const Drumvex3AudioProcessor& processor)
{
    juce::Array<double> result;
    for (const auto& band : bands (processor))
        result.add ((double) band[ids::freq]);
    return result;
}

TEST_F (Drumvex3CommandsTest, DetectorPresetsRoundTripUndoablyWithBandOrderKept)
{
    Drumvex3AudioProcessor processor;
    const auto file = Drumvex3AudioProcessor::getDetectorPresetFolder().getChildFile ("Kits/Three.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    setBands (processor, 3);
    processor.getTrigParams().setProperty (ids::thresholdmin, -22.5, nullptr);
    processor.getTrigTree().getChildWithName (ids::events).setProperty (ids::vd, juce::var (juce::MemoryBlock (24)), nullptr);
    const auto savedEq = processor.getEqTree().createCopy();
    const auto savedTrig = processor.getTrigTree().createCopy();
    post (processor, ids::savedetectorpreset, file);
    EXPECT_EQ (processor.getParamsTree()[ids::detectorpreset].toString(), "Kits/Three.xml");

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    for (const auto* absent : { " vd=", " visible=", " playbackmode=", "\n\n" })
        EXPECT_FALSE (text.contains (absent)) << absent;
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends with CRLF";

    setBands (processor, 5);
    processor.getTrigParams().setProperty (ids::thresholdmin, -3.0, nullptr);
    processor.getEqParams().setProperty (ids::visible, true, nullptr);
    processor.getTrigParams().setProperty (ids::playbackmode, 1, nullptr);
    processor.getParamsTree().setProperty (ids::detectorpreset, "other.xml", nullptr);
    const auto before = processor.getRootTree().createCopy();

    auto& undo = processor.getUndoManager();
    undo.beginNewTransaction();
    post (processor, ids::loaddetectorpreset, file);

    EXPECT_EQ (bandFrequencies (processor), juce::Array<double> ({ 100.0, 200.0, 300.0 }));
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -22.5);
    EXPECT_TRUE ((bool) processor.getEqParams()[ids::visible]) << "the file never carries the EQ visibility";
    EXPECT_EQ ((int) processor.getTrigParams()[ids::playbackmode], 1);
    EXPECT_EQ (processor.getParamsTree()[ids::detectorpreset].toString(), "Kits/Three.xml");
    for (const auto& property : { ids::thresholdmax, ids::retriglev, ids::hysteresis })
        EXPECT_EQ (processor.getTrigParams()[property], savedTrig.getChildWithName (ids::params)[property]) << property.toString();
    EXPECT_EQ (processor.getEqParams()[ids::midinotehigh], savedEq.getChildWithName (ids::params)[ids::midinotehigh]);

    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (processor.getRootTree().isEquivalentTo (before));
}

TEST_F (Drumvex3CommandsTest, OldDetectorPresetsGetMidiDefaultsAndForeignFilesAreRelative)
{
    Drumvex3AudioProcessor processor;
    const auto file = home.getFolder().getChildFile ("old.xml");
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                       "<plugindata><eq><params visible=\"0\"/><filters><filter type=\"3\" freq=\"440.5\"/></filters></eq></plugindata>\r\n"));
    processor.getEqParams().setProperty (ids::visible, true, nullptr);
    processor.getEqParams().setProperty (ids::midinotelow, 36, nullptr);

    post (processor, ids::loaddetectorpreset, file);

    EXPECT_EQ (processor.getEqParams()[ids::midinotelow], juce::var (0.0));
    EXPECT_EQ (processor.getEqParams()[ids::midinotehigh], juce::var (127.0));
    EXPECT_EQ (processor.getEqParams()[ids::midich], juce::var (0));
    EXPECT_TRUE ((bool) processor.getEqParams()[ids::visible]);
    ASSERT_EQ (bands (processor).getNumChildren(), 1);
    EXPECT_EQ (bands (processor).getChild (0)[ids::freq], juce::var (440.5)) << "numbers are numbers again";
    EXPECT_EQ (bands (processor).getChild (0)[ids::type], juce::var (3));
    EXPECT_TRUE (processor.getParamsTree()[ids::detectorpreset].toString().startsWith ("../")) << "climbs out of the folder";
}

TEST_F (Drumvex3CommandsTest, UnusableDetectorPresetsChangeNothing)
{
    Drumvex3AudioProcessor processor;
    setBands (processor, 4);
    const auto folder = home.getFolder();
    const auto before = processor.getRootTree().createCopy();

    const std::vector<std::pair<const char*, const char*>> files {
        { "broken.xml", "<?xml version=\"1.0\"?>\r\n<plugindata><eq><filters>" },
        { "foreign.xml", "<?xml version=\"1.0\"?>\r\n<other><eq/></other>" },
        { "noeq.xml", "<?xml version=\"1.0\"?>\r\n<plugindata><trig/></plugindata>" },
        { "upper.xml", "<?XML version=\"1.0\"?>\r\n<plugindata><eq/></plugindata>" },
        { "binary.xml", "plugindata" },
    };
    for (const auto& [name, text] : files)
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));
        post (processor, ids::loaddetectorpreset, folder.getChildFile (name));
        EXPECT_TRUE (processor.getRootTree().isEquivalentTo (before)) << name;
    }

    post (processor, ids::loaddetectorpreset, folder.getChildFile ("missing.xml"));
    post (processor, ids::loaddetectorpreset, folder);
    post (processor, ids::loaddetectorpreset);
    EXPECT_TRUE (processor.getRootTree().isEquivalentTo (before));
}

/** A layer of a 1000 ms sample whose active range is `startMs` .. `endMs`. */
juce::ValueTree addLayer (Drumvex3AudioProcessor& processor, double startMs, double endMs)
{
    auto layer = murl::createSampleNode ("l", {});
    layer.setProperty (ids::len, 44100, nullptr);
    layer.setProperty (ids::samplerate, 44100.0, nullptr);
    layer.setProperty (ids::selected, true, nullptr);
    juce::ValueTree active (ids::actrange), view (ids::visrange);
    active.setProperty (ids::min, (int) (startMs * 44.1), nullptr);
    active.setProperty (ids::max, (int) (endMs * 44.1), nullptr);
    view.setProperty (ids::min, 5.0, nullptr);
    view.setProperty (ids::max, 7.0, nullptr);
    layer.appendChild (active, nullptr);
    layer.appendChild (view, nullptr);
    processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (layer, nullptr);
    return layer;
}

TEST_F (Drumvex3CommandsTest, MakingAPresetPortableTakesTheInitDetectorInputAndResetsViews)
{
    Drumvex3AudioProcessor processor;
    const auto middle = addLayer (processor, 100.0, 300.0);
    const auto whole = addLayer (processor, 0.0, 1000.0);
    setBands (processor, 5);
    processor.getTrigParams().setProperty (ids::thresholdmin, -3.0, nullptr);
    processor.getTrigTree().getChildWithName (ids::dispvaluerange).setProperty (ids::min, -10.0, nullptr);
    processor.getSamplerParams().setProperty (ids::wvzoom, 9.0, nullptr);

    auto& undo = processor.getUndoManager();
    undo.beginNewTransaction();
    post (processor, ids::makepresetportable);

    const auto once = processor.getRootTree().createCopy();
    EXPECT_EQ (bands (processor).getNumChildren(), 1) << "the Init preset's single band";
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -40.0);
    EXPECT_EQ ((double) processor.getTrigTree().getChildWithName (ids::dispvaluerange)[ids::min], -55.0);
    EXPECT_NE ((double) processor.getSamplerParams()[ids::wvzoom], 9.0);
    EXPECT_NEAR ((double) middle.getChildWithName (ids::visrange)[ids::min], -20.0, 1e-9);
    EXPECT_NEAR ((double) middle.getChildWithName (ids::visrange)[ids::max], 220.0, 1e-9);
    EXPECT_NEAR ((double) whole.getChildWithName (ids::visrange)[ids::min], 0.0, 1e-9);
    EXPECT_NEAR ((double) whole.getChildWithName (ids::visrange)[ids::max], 1000.0, 1e-9);
    EXPECT_FALSE ((bool) middle[ids::selected]);

    post (processor, ids::makepresetportable);
    EXPECT_TRUE (processor.getRootTree().isEquivalentTo (once)) << "twice equals once";

    while (undo.canUndo())
        undo.undo();
    EXPECT_EQ (bands (processor).getNumChildren(), 5);
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -3.0);
}

TEST_F (Drumvex3CommandsTest, AnInitPresetWithoutDetectorInputKeepsTheLiveBands)
{
    Drumvex3AudioProcessor processor;
    auto reference = processor.getRootTree().createCopy();
    reference.removeChild (reference.getChildWithName (ids::eq), nullptr);
    reference.getChildWithName (ids::trig).getChildWithName (ids::params).setProperty (ids::thresholdmin, -33.0, nullptr);
    reference.setProperty (ids::magic, "Drumvex3", nullptr);
    juce::MemoryBlock image;
    juce::MemoryOutputStream out (image, false);
    reference.writeToStream (out);
    out.flush();
    ASSERT_TRUE (Drumvex3AudioProcessor::getInitPresetFile().replaceWithData (image.getData(), image.getSize()));

    setBands (processor, 4);
    post (processor, ids::makepresetportable);

    EXPECT_EQ (bands (processor).getNumChildren(), 4);
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -33.0) << "the file is the reference";
}
TEST_F (Drumvex3CommandsTest, AMidiPresetChangeLoadsThePresetOfThatNumber)
{
    Drumvex3AudioProcessor processor;
    const auto folder = murl::getPresetFolder().getChildFile ("Drums");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& [name, threshold] : { std::pair { "A", -11.0 }, std::pair { "B", -22.0 } })
    {
        processor.getTrigParams().setProperty (ids::thresholdmin, threshold, nullptr);
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".wbx5preset").replaceWithData (chunk.getData(), chunk.getSize()));
    }
    processor.getParamsTree().setProperty (ids::progname, "Drums/B", nullptr);

    juce::ValueTree command (ids::midipresetchange);
    command.setProperty (ids::val, 0, nullptr);
    processor.postGuiEvent (command);

    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -11.0);
    EXPECT_EQ (processor.getParamsTree()[ids::progname].toString(), "Drums/A");
}
} // namespace
