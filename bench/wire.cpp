// Cost of the wire format against the JSON reader alone: decoding a line
// (parse plus checking and building the command) and encoding it back, for a
// progress post with eight fields, a notify with info and a ping. After the
// table it prints decode time / bare parse time per line; the aim is at most 1.5.

#include "core/model/Wire.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// One benchmark input. The name becomes the suffix of the four benchmark names made from it, and
// the text has to decode to a command, because encode takes the decoded value without checking it.
struct Line {
    const char* name;
    const char* text;
};

const Line kLines[] = {
    {"progress_post",
     R"({"id":"copy-42","kind":"progress","app":"system","title":"Copying Photos","detail":"312 of 1,024 files",)"
     R"("symbol":"doc.on.doc","tone":"info","value":0.305})"},
    {"notify_info",
     R"({"op":"notify","id":"n-1","app":"org.example.mail","name":"Mail","title":"New message",)"
     R"("body":"Lunch tomorrow?","date":1750000000.5,"info":{"thread":"1234","from":"ana@example.org"}})"},
    {"ping", R"({"op":"ping"})"},
};

// A fixed time handed to each decode, so the input stays the same from run to run. The notify
// line's date lies half a second after it.
constexpr double kNow = 1750000000;

void decode(benchmark::State& state, const Line& line)
{
    for (auto _ : state) {
        Decoded<Command> command = Wire::decode(line.text, kNow);
        benchmark::DoNotOptimize(command);
    }
}

// Baseline for decode. The view is built before the loop, so finding the text's length is not
// timed.
void bareParse(benchmark::State& state, const Line& line)
{
    const std::string_view text = line.text;
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text.data(), text.data() + text.size());
        benchmark::DoNotOptimize(value);
    }
}

// Decoding happens once, before the loop, so only wireLine() is timed.
void encode(benchmark::State& state, const Line& line)
{
    const Command command = Wire::decode(line.text, kNow).value();
    for (auto _ : state) {
        std::optional<std::string> text = command.wireLine();
        benchmark::DoNotOptimize(text);
    }
}

// Baseline for encode: dumps the already parsed value, with the parse kept out of the timing.
void bareDump(benchmark::State& state, const Line& line)
{
    const nlohmann::json value = nlohmann::json::parse(line.text);
    for (auto _ : state) {
        std::string text = value.dump();
        benchmark::DoNotOptimize(text);
    }
}

// Keeps the console table and remembers each run's time per iteration.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            // The run name leaves out the aggregate's suffix, so single runs and their median
            // share one key, the same string main registered.
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_nanoseconds[name] = run.GetAdjustedRealTime();
        }
        // The base class prints the table; without this call the override would silence it.
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        std::printf("\nratio to the JSON reader alone (same bytes, same run):\n");
        for (const Line& line : kLines) {
            // These names must match the ones main registers, or timeOf finds nothing and the row
            // is dropped.
            printRatio("decode / parse", std::string("decode/") + line.name, std::string("bare_parse/") + line.name);
            printRatio("encode / dump ", std::string("encode/") + line.name, std::string("bare_dump/") + line.name);
        }
    }

private:
    void printRatio(const char* label, const std::string& ours, const std::string& baseline) const
    {
        const double a = timeOf(ours);
        const double b = timeOf(baseline);
        // A time of 0 means the benchmark did not run, for instance because a filter left it out.
        // Returning here skips the row and avoids dividing by zero.
        if (a <= 0 || b <= 0)
            return;
        // With 1500 ns against 1000 ns the ratio prints as 1.50.
        std::printf("  %-28s %s  %.2f  (%.0f ns / %.0f ns)\n", ours.c_str(), label, a / b, a, b);
    }

    // Prefers the median, then the last single run stored under the name, then 0 for not measured.
    double timeOf(const std::string& name) const
    {
        if (auto median = m_medians.find(name); median != m_medians.end())
            return median->second;
        auto single = m_nanoseconds.find(name);
        return single == m_nanoseconds.end() ? 0 : single->second;
    }

    std::map<std::string, double> m_nanoseconds;
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char** argv)
{
    for (const Line& line : kLines) {
        benchmark::RegisterBenchmark((std::string("decode/") + line.name).c_str(), decode, line);
        benchmark::RegisterBenchmark((std::string("bare_parse/") + line.name).c_str(), bareParse, line);
        benchmark::RegisterBenchmark((std::string("encode/") + line.name).c_str(), encode, line);
        benchmark::RegisterBenchmark((std::string("bare_dump/") + line.name).c_str(), bareDump, line);
    }
    // Takes the library's own flags out of argv, so whatever is left afterwards is unknown and
    // ends the program before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, which fills the maps this reads.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
