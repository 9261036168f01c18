// drumvex3-render: runs an audio file through the plug-in as a host does and
// writes the result, for listening tests, measurements and regression checks.
#include "RenderSession.h"

#include <iostream>

// Turns the command line into options, runs one render and prints its figures. Progress and errors
// go to stderr, the closing figures to stdout. The exit code is 2 for refused arguments, 1 for a
// failed render and 0 for success.
int main (int argc, char* argv[])
{
    // Makes this thread JUCE's message thread, which runRender requires, so it must outlive that
    // call.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = drumvex3::render::parseArguments (args, juce::File (DRUMVEX3_VST3_BUNDLE), error);
    if (! options)
    {
        std::cerr << "drumvex3-render: " << error << "\n\n" << drumvex3::render::usageText();
        return 2;
    }

    // Progress only for long inputs, where a user would wonder.
    int lastPercent = -1;
    bool showProgress = false;
    const auto progress = [&] (double done, double totalSeconds) {
        // Truncates, so 0.999 shows as 99; comparing with lastPercent prints each percentage once,
        // however many blocks fall within it.
        const auto percent = (int) (done * 100.0);
        showProgress = totalSeconds > 10.0;
        if (showProgress && percent != lastPercent)
        {
            lastPercent = percent;
            std::cerr << "\rrendering " << percent << " %" << std::flush;
        }
    };

    const auto report = drumvex3::render::runRender (*options, error, progress);
    // Ends the line that "\r" kept rewriting, so the next message starts on its own.
    if (showProgress)
        std::cerr << "\n";
    if (! report)
    {
        std::cerr << "drumvex3-render: " << error << "\n";
        return 1;
    }

    // Includes the latency tail: 48000 input frames plus 480 of latency at 48 kHz count as 1.01 s.
    const auto audioSeconds = (double) report->outputSamples / report->sampleRate;
    std::cout << "wrote " << options->output.getFullPathName() << ": " << report->outputSamples << " samples, "
              << report->outputChannels << " channel(s), " << report->sampleRate << " Hz\n"
              << "latency: " << report->latencySamples << " samples\n"
              << "processing: " << 1.0e9 * report->processingSeconds / (double) report->outputSamples << " ns per sample, "
              << "real-time factor " << audioSeconds / std::max (report->processingSeconds, 1.0e-12) << "\n";
    return 0;
}
