// A host that builds, uses and releases instances on a thread of its own
// while the module's message thread runs, kept busy by the messages an
// activation on an engine thread posts, as every host releases an instance.
// Each of those calls takes the module's message-manager lock from the host's
// thread, and the message thread grants it: under ThreadSanitizer a part of
// the lock that one side destroys while the other still uses it shows as a
// data race; in any build it may crash.
#include "support/BuildPaths.h"
#include "HostedModule.h"
#include "support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace drumvex3::test::hosting;

/** Lock cycles per instance: each disconnect drops the (absent) controller
    under the lock. A race in the lock needs the host thread to see the lock
    granted just as the message thread grants it, a rare interleaving: many
    cycles make it show within one run. */
constexpr int disconnectsPerInstance = 5000;

/** Long under ThreadSanitizer, whose report is what this looks for; a short
    run elsewhere still drives every call. However long a loaded machine takes
    for them, the run makes at least `leastInstances`. */
constexpr auto hostThreadRunTime = std::chrono::seconds (DRUMVEX3_THREAD_SANITIZER ? 30 : 3);
constexpr int leastInstances = 2;
} // namespace

TEST (HostThreadLifetimeHosting, InstancesBuiltUsedAndReleasedBesideABusyMessageThread)
{
    // The loaded instance keeps the module and its message thread alive; its
    // activations post the message thread's work.
    const auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
    auto* activated = getComponent (*plugin);
    ASSERT_NE (activated, nullptr);
    ComponentFactory factory;
    ASSERT_TRUE (factory.isValid());

    std::atomic<bool> stop { false };
    std::thread engine ([&]
    {
        while (! stop.load (std::memory_order_relaxed))
        {
            activated->setActive (true);
            activated->setActive (false);
        }
    });

    int instances = 0;
    const auto end = std::chrono::steady_clock::now() + hostThreadRunTime;
    while (instances < leastInstances || std::chrono::steady_clock::now() < end)
    {
        const auto component = factory.createComponent();
        if (component == nullptr)
        {
            ADD_FAILURE() << "the module built no instance";
            break;
        }
        EXPECT_EQ (component->initialize (nullptr), Steinberg::kResultOk);

        Steinberg::Vst::IConnectionPoint* connection = nullptr;
        EXPECT_EQ (component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &connection), Steinberg::kResultOk);
        if (connection != nullptr)
        {
            for (int i = 0; i < disconnectsPerInstance; ++i)
                EXPECT_EQ (connection->disconnect (nullptr), Steinberg::kResultOk);
            connection->release();
        }

        EXPECT_EQ (component->terminate(), Steinberg::kResultOk);
        ++instances;
    }

    stop.store (true, std::memory_order_relaxed);
    engine.join();
    EXPECT_GE (instances, leastInstances);
}
