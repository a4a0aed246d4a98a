// The program end to end against what no tool can avoid, in one run (five
// repetitions of each case; the medians are reported, since the machine
// may be shared): Gmsh's own
// read of the same mesh file (a program that calls gmsh::open and nothing
// else) plus a plain copy of the finished output folder (cp -r). Every case
// runs a separate process, started the same way, timed by the wall clock
// around its start and exit.
//
//   bench_program KESTROM GMSH_READ MESH_FOLDER WORK_FOLDER [benchmark flags]
//
// MESH_FOLDER holds ascii.msh and binary.msh. The program runs with its default
// outputs and again with --no-view, each with the copy of its own folder, and
// with --no-view and the model check (--frequency, --material), whose cost is
// the difference from --no-view alone. With KESTROM_BENCH_BASELINE set to
// another build of the program (the one before a change), that build runs
// with --no-view too, so that the change's cost is a ratio of one run.
// Counters: peak_rss_MB, the
// largest resident set of the process and its children; for the program also
// each stage's seconds from its summary.json.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;
namespace fs = std::filesystem;

namespace {

struct run_result {
    bool ok;
    double seconds;
    double peak_rss_mb;
};

// Starts argv[0] with standard output and error sent to /dev/null and waits.
run_result run(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {false, 0, 0};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);  // ru_maxrss covers the children it waited for
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, seconds, usage.ru_maxrss / 1024.0};
}

struct setup {
    std::string kestrom, gmsh_read, meshes, work;
    std::string baseline;  // another build of the program, "" for none
};
setup paths;

std::string mesh_file(const std::string &format) { return paths.meshes + "/" + format + ".msh"; }
// The program's output folder for a file and a variant ("" or "no_view").
std::string output_of(const std::string &format, const std::string &variant) {
    return paths.work + "/out-" + format + (variant.empty() ? "" : "-" + variant);
}

template <class Prepare, class Command>
void timed_runs(benchmark::State &state, Prepare &&prepare, Command &&command) {
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const run_result r = run(command());
        if (!r.ok) {
            state.SkipWithError("the process failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        peak = std::max(peak, r.peak_rss_mb);
    }
    state.counters["peak_rss_MB"] = peak;
}

void gmsh_read(benchmark::State &state, std::string format) {
    timed_runs(
        state, [] {},
        [&] {
            return std::vector<std::string>{paths.gmsh_read, mesh_file(format)};
        });
}

// The program without --csv; variant "no_view" adds --no-view, "no_view_check"
// the model check at 1 GHz with ε = 4 in region 1 too, "baseline_no_view"
// runs --no-view with the baseline build instead.
void run_program(benchmark::State &state, std::string format, std::string variant) {
    const std::string out = output_of(format, variant);
    const std::string &program = variant == "baseline_no_view" ? paths.baseline : paths.kestrom;
    timed_runs(
        state, [&] { fs::remove_all(out); },
        [&] {
            std::vector<std::string> args{program, mesh_file(format), "-o", out, "--quiet"};
            if (variant != "") args.push_back("--no-view");
            if (variant == "no_view_check")
                args.insert(args.end(), {"--frequency", "1e9", "--material", "1=4"});
            return args;
        });
    std::ifstream in(out + "/summary.json");
    if (!in) return;
    const nlohmann::json summary = nlohmann::json::parse(in);
    for (const auto &[stage, seconds] : summary["timings"].items())
        state.counters["stage " + stage] = seconds.get<double>();
    state.counters["triangles"] = summary["triangles"].get<double>();
}

void copy_output(benchmark::State &state, std::string format, std::string variant) {
    const std::string copy = paths.work + "/copy";
    timed_runs(
        state, [&] { fs::remove_all(copy); },
        [&] {
            return std::vector<std::string>{"/bin/cp", "-r", output_of(format, variant), copy};
        });
    fs::remove_all(copy);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_program KESTROM GMSH_READ MESH_FOLDER WORK_FOLDER\n");
        return 2;
    }
    const char *baseline = std::getenv("KESTROM_BENCH_BASELINE");
    paths = {argv[1], argv[2], argv[3], argv[4], baseline ? baseline : ""};
    fs::create_directories(paths.work);
    auto add = [](const std::string &name, auto body) {
        benchmark::RegisterBenchmark(name.c_str(), body)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    };
    // In this order: each copy needs the program's finished folder.
    for (const std::string format : {"ascii", "binary"}) {
        add("gmsh_read/" + format, [=](benchmark::State &s) { gmsh_read(s, format); });
        for (const std::string variant : {"", "no_view"}) {
            const std::string suffix = variant.empty() ? "" : "_" + variant;
            add("kestrom" + suffix + "/" + format,
                [=](benchmark::State &s) { run_program(s, format, variant); });
            add("copy_output" + suffix + "/" + format,
                [=](benchmark::State &s) { copy_output(s, format, variant); });
        }
        add("kestrom_no_view_check/" + format,
            [=](benchmark::State &s) { run_program(s, format, "no_view_check"); });
        if (!paths.baseline.empty())
            add("kestrom_baseline_no_view/" + format,
                [=](benchmark::State &s) { run_program(s, format, "baseline_no_view"); });
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
