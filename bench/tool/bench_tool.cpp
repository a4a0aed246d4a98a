// The tool end to end against what no tool can avoid, in one run: Gmsh's own
// read of the same mesh file (a program that calls gmsh::open and nothing
// else) plus a plain copy of the finished output folder (cp -r). Every case
// runs a separate process, started the same way, timed by the wall clock
// around its start and exit.
//
//   bench_tool KESTROM GMSH_READ MESH_FOLDER WORK_FOLDER [benchmark flags]
//
// MESH_FOLDER holds ascii.msh and binary.msh. Counters: peak_rss_MB, the
// largest resident set of the process and its children; for the tool also
// each stage's seconds from its summary.json.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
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
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, seconds, usage.ru_maxrss / 1024.0};
}

struct setup {
    std::string kestrom, gmsh_read, meshes, work;
};
setup paths;

std::string mesh_file(const std::string &format) { return paths.meshes + "/" + format + ".msh"; }
std::string output_of(const std::string &format) { return paths.work + "/out-" + format; }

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
    timed_runs(state, [] {}, [&] { return std::vector<std::string>{paths.gmsh_read, mesh_file(format)}; });
}

void tool(benchmark::State &state, std::string format) {
    timed_runs(state, [&] { fs::remove_all(output_of(format)); },
               [&] {
                   return std::vector<std::string>{paths.kestrom, mesh_file(format), "-o",
                                                   output_of(format), "--quiet"};
               });
    std::ifstream in(output_of(format) + "/summary.json");
    if (!in) return;
    const nlohmann::json summary = nlohmann::json::parse(in);
    for (const auto &[stage, seconds] : summary["timings"].items())
        state.counters["stage " + stage] = seconds.get<double>();
    state.counters["triangles"] = summary["triangles"].get<double>();
}

void copy_output(benchmark::State &state, std::string format) {
    const std::string copy = paths.work + "/copy-" + format;
    timed_runs(state, [&] { fs::remove_all(copy); },
               [&] { return std::vector<std::string>{"/bin/cp", "-r", output_of(format), copy}; });
    fs::remove_all(copy);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_tool KESTROM GMSH_READ MESH_FOLDER WORK_FOLDER\n");
        return 2;
    }
    paths = {argv[1], argv[2], argv[3], argv[4]};
    fs::create_directories(paths.work);
    for (const std::string format : {"ascii", "binary"}) {
        // In this order: the copy needs the tool's finished folder.
        for (auto [name, body] : {std::pair{"gmsh_read", gmsh_read}, std::pair{"kestrom", tool},
                                  std::pair{"copy_output", copy_output}})
            benchmark::RegisterBenchmark((std::string(name) + "/" + format).c_str(), body, format)
                ->UseManualTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
