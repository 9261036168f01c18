/*
 * Hosts one LV2 trigger plug-in through lilv and runs it block by block on the calling thread.
 * Creation instantiates the plug-in, connects its ports to buffers owned by Impl, restores a state
 * text that names the sample files, and then activates it. Work that the plug-in schedules is
 * queued as byte copies and carried out by drainWorker, once after the state restore and again
 * after each processed block. The plug-in holds raw pointers into Impl, so Impl stays at one heap
 * address and its port buffers keep their size once connected.
 */
#include "PeerTrigger.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace bench_peer
{
namespace
{
// Also the prefix of the state keys written by loadLayers, not just the name used for the lookup.
constexpr const char* peerUri = "http://lsp-plug.in/plugins/lv2/trigger_mono";

/** One lilv world for the process: loading every bundle is slow. */
LilvWorld* lv2World()
{
    static LilvWorld* const world = []
    {
        auto* w = lilv_world_new();
        lilv_world_load_all (w);
        return w;
    }();
    return world;
}

// Returns null when no installed bundle has this URI. The plug-in belongs to the world, which is
// never freed, so the pointer stays valid and the caller must not release it; only the lookup node
// is freed here.
const LilvPlugin* findPeer()
{
    auto* uri = lilv_new_uri (lv2World(), peerUri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lv2World()), uri);
    lilv_node_free (uri);
    return plugin;
}
} // namespace

// The callbacks below carry this object's address as their handle, so an Impl must not be copied
// or moved after construction.
struct PeerTrigger::Impl
{
    using Bytes = std::vector<char>;

    const LilvPlugin* plugin = findPeer();
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;

    std::vector<std::string> uris;
    // An id is the position in uris plus one: the first URI gets 1, a repeated one gets its
    // earlier id, and 0, which LV2 reserves, is never handed out. Entries must therefore never be
    // removed or reordered.
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                       {
                           auto& known = static_cast<Impl*> (h)->uris;
                           for (size_t i = 0; i < known.size(); ++i)
                               if (known[i] == uri)
                                   return (LV2_URID) i + 1;
                           known.emplace_back (uri);
                           return (LV2_URID) known.size();
                       } };
    // The reverse lookup: id 1 reads entry 0, while 0 and ids beyond the list give null.
    LV2_URID_Unmap unmap { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) -> const char*
                           {
                               const auto& known = static_cast<Impl*> (h)->uris;
                               return urid >= 1 && urid <= known.size() ? known[urid - 1].c_str() : nullptr;
                           } };

    std::vector<Bytes> jobs, responses;
    LV2_Worker_Schedule schedule { this, [] (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
                                   {
                                       const auto* bytes = static_cast<const char*> (data);
                                       // The bytes are copied because the plug-in's data is only
                                       // valid during this call, whereas the job runs later in
                                       // drainWorker.
                                       static_cast<Impl*> (h)->jobs.emplace_back (bytes, bytes + size);
                                       return LV2_WORKER_SUCCESS;
                                   } };

    LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        scheduleFeature { LV2_WORKER__schedule, &schedule };
    // LV2 expects the feature list to end with a null pointer.
    const LV2_Feature* features[4] = { &mapFeature, &unmapFeature, &scheduleFeature, nullptr };

    std::vector<float> controls, output;
    uint32_t inputPort = 0;
    // LV2 atoms need 64-bit alignment, hence the alignas here and the 64-bit elements of
    // eventsOut, whose 8192 entries give 65536 bytes.
    alignas (8) LV2_Atom_Sequence eventsIn {};
    std::vector<std::uint64_t> eventsOut = std::vector<std::uint64_t> (8192);

    ~Impl()
    {
        // The instance is still null if creation stopped before instantiation succeeded. Freeing
        // it in the destructor body comes before the members are destroyed, so the port buffers
        // outlive the plug-in.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    // Gives UINT32_MAX for an unknown symbol, which setControl filters out through its range
    // check.
    uint32_t portIndex (const char* symbol) const
    {
        auto* node = lilv_new_string (lv2World(), symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        return port != nullptr ? lilv_port_get_index (plugin, port) : UINT32_MAX;
    }

    // Has no effect until controls has been sized, so it must follow the resize in create.
    void setControl (const char* symbol, float value)
    {
        const auto index = portIndex (symbol);
        if (index < controls.size())
            controls[index] = value;
    }

    /** Runs the loader's queued jobs here and hands their answers back. */
    void drainWorker()
    {
        if (worker == nullptr)
            return;
        auto* handle = lilv_instance_get_handle (instance);
        // Handling a job or its answer may schedule more work, so passes repeat until the queue
        // stays empty.
        while (! jobs.empty())
        {
            // The queue is moved out first because the callbacks may append to jobs during the
            // loop, which would invalidate the iteration. The responses below are taken out for
            // the same reason.
            auto pending = std::move (jobs);
            jobs.clear();
            for (auto& job : pending)
                worker->work (handle,
                              [] (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
                              {
                                  const auto* bytes = static_cast<const char*> (data);
                                  static_cast<Impl*> (h)->responses.emplace_back (bytes, bytes + size);
                                  return LV2_WORKER_SUCCESS;
                              },
                              this, (uint32_t) job.size(), job.data());
            auto answers = std::move (responses);
            responses.clear();
            for (auto& answer : answers)
                worker->work_response (handle, (uint32_t) answer.size(), answer.data());
            // end_run is optional in the LV2 worker interface; it is called once per pass, after
            // all answers.
            if (worker->end_run != nullptr)
                worker->end_run (handle);
        }
    }

    /** The sample files go in through the plug-in's state, as a host restores a session. */
    bool loadLayers (const juce::Array<juce::File>& files)
    {
        std::string turtle = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
                             "<urn:drumvex3:bench> a pset:Preset ; lv2:appliesTo <"
                             + std::string (peerUri) + "> ; state:state [\n";
        for (int k = 0; k < files.size(); ++k)
            turtle += "<" + std::string (peerUri) + "/ports#sf_" + std::to_string (k) + "> \""
                      + files[k].getFullPathName().toStdString() + "\"^^atom:Path ;\n";
        // This entry closes the state block and the whole statement, so it has to come last, and
        // it keeps the text complete even with no files.
        turtle += "<" + std::string (peerUri) + "/ports#ssel> \"0\"^^xsd:int ] .\n";

        auto* state = lilv_state_new_from_string (lv2World(), &map, turtle.c_str());
        if (state == nullptr)
            return false;
        // The null callback means no control port values are set from the state. Passing the
        // features lets the plug-in schedule its loading, which drainWorker then carries out
        // before this returns. A true result means the text was parsed and handed over, not that
        // each file was loaded.
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
        lilv_state_free (state);
        drainWorker();
        return true;
    }
};

bool PeerTrigger::isAvailable()
{
    return findPeer() != nullptr;
}

// Also returns null when the plug-in is not installed or the state text cannot be parsed.
std::unique_ptr<PeerTrigger> PeerTrigger::create (double sampleRate, int maxBlockSize, float thresholdGain,
                                                  const juce::Array<juce::File>& layerFiles)
{
    auto impl = std::make_unique<Impl>();
    if (impl->plugin == nullptr)
        return nullptr;
    impl->instance = lilv_plugin_instantiate (impl->plugin, sampleRate, impl->features);
    if (impl->instance == nullptr)
        return nullptr;
    impl->worker = static_cast<const LV2_Worker_Interface*> (
        lilv_instance_get_extension_data (impl->instance, LV2_WORKER__interface));

    const auto numPorts = lilv_plugin_get_num_ports (impl->plugin);
    std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (impl->plugin, minimum.data(), maximum.data(), defaults.data());
    impl->controls.resize (numPorts);
    // lilv reports NaN for a port without a default; such ports start at 0. The threshold is set
    // after this loop, which would otherwise overwrite it.
    for (uint32_t p = 0; p < numPorts; ++p)
        impl->controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
    impl->setControl ("dl", thresholdGain);

    // Every port first gets a float slot so that none is left unconnected; audio and event ports
    // are then pointed at their real buffers. Resizing controls after this would leave the plug-in
    // with dangling pointers.
    for (uint32_t p = 0; p < numPorts; ++p)
        lilv_instance_connect_port (impl->instance, p, &impl->controls[p]);
    impl->output.resize ((size_t) maxBlockSize);
    lilv_instance_connect_port (impl->instance, impl->portIndex ("out"), impl->output.data());
    impl->inputPort = impl->portIndex ("in");
    impl->eventsIn.atom.type = impl->map.map (impl.get(), LV2_ATOM__Sequence);
    lilv_instance_connect_port (impl->instance, impl->portIndex ("in_ui"), &impl->eventsIn);
    lilv_instance_connect_port (impl->instance, impl->portIndex ("out_ui"), impl->eventsOut.data());

    if (! impl->loadLayers (layerFiles))
        return nullptr;
    lilv_instance_activate (impl->instance);
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PeerTrigger> (new PeerTrigger (std::move (impl)));
}

PeerTrigger::PeerTrigger (std::unique_ptr<Impl> i) : impl (std::move (i)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
PeerTrigger::~PeerTrigger() = default;

// The input port is reconnected for each block because the caller's pointer may change. numSamples
// must not exceed the maxBlockSize given to create, which fixed the size of the output buffer.
void PeerTrigger::process (const float* input, int numSamples) noexcept
{
    lilv_instance_connect_port (impl->instance, impl->inputPort, const_cast<float*> (input));
    // A size covering only the sequence body header means that the block brings no events.
    impl->eventsIn.atom.size = sizeof (LV2_Atom_Sequence_Body);
    auto* out = reinterpret_cast<LV2_Atom*> (impl->eventsOut.data());
    // Before the run this field tells the plug-in how much room it has, 65536 - 8 = 65528 bytes;
    // the plug-in replaces it with the size it wrote, so it is set again for every block.
    out->size = (uint32_t) (impl->eventsOut.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));
    lilv_instance_run (impl->instance, (uint32_t) numSamples);
    impl->drainWorker();
}

// Expects the same input and no more samples than the last process call. With input 0.5, an output
// of 0.50005 still counts as equal, while 0.5002 counts as different; zero samples give false.
bool PeerTrigger::outputDiffers (const float* input, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (impl->output[(size_t) i] - input[i]) > 1.0e-4f)
            return true;
    return false;
}
} // namespace bench_peer
