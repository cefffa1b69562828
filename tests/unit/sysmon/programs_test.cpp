// What the system monitor reads from outside programs: their captured output, the
// service listing, the window list and the graphics adapters, with fakes on the PATH.
#include <gtest/gtest.h>

#include <chrono>

#include "fixture_tree.h"
#include "orvel/test_support/fake_programs.h"
#include "sysmon/app_windows.h"
#include "sysmon/gpu_probe.h"
#include "sysmon/gpu_sampler.h"
#include "sysmon/program_output.h"
#include "sysmon/services.h"

namespace orvel::sysmon {
namespace {

using nlohmann::json;
using test_support::FakePrograms;
using testing_support::FixtureTree;
using namespace std::chrono_literals;

// The shell's printf turns \377 into the byte 0xFF, which is not UTF-8 and comes back as U+FFFD
// (EF BF BD). Neither the line on standard error nor exit status 3 changes the captured text.
TEST(ProgramOutput, StdoutOnlyLossyWhateverTheStatus) {
  FakePrograms fakes;
  fakes.add("noisy", "printf 'ok \\377 done\\n'; echo 'an error' >&2; exit 3");
  EXPECT_EQ(run_capture_stdout("noisy", {}), "ok \xEF\xBF\xBD done\n");
  // A program that cannot be found gives the same empty text as one that prints nothing, so
  // callers cannot tell the two apart by the output.
  EXPECT_EQ(run_capture_stdout("no-such-program-here", {}), "");
  auto status = run_for_status("noisy", {});
  // The status is optional, and the assertion stops the test before an empty one is dereferenced
  // below.
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, base::ExitStatus::exited(3));
}

TEST(ProgramOutput, HungProgramIsKilledByTheTimeOut) {
  FakePrograms fakes;
  // exec puts sleep in the shell's place, so killing the started process also ends the holder of
  // the output pipe. As a child of the shell, sleep could keep the pipe open for the full minute.
  fakes.add("hangs", "echo partial; exec sleep 60");
  const auto started = std::chrono::steady_clock::now();
  // What was printed before the time-out is thrown away: "partial" does not come back.
  EXPECT_EQ(run_capture_stdout("hangs", {}, {.timeout = 300ms}), "");
  // A killed program has no status to report, so the result is empty rather than some exit code.
  EXPECT_FALSE(run_for_status("hangs", {}, {.timeout = 300ms}));
  // Two time-outs of 300 ms fit easily in 10 s even on a slow machine, while waiting out a single
  // sleep would take 60 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// The first four fields are the unit, its load state, and the two halves joined as Status. The
// rest is the description, with runs of blanks made single and the carriage return dropped. Four
// fields are enough and leave the description empty; three fields or a blank line give no entry.
TEST(Services, ListingLines) {
  json got = parse_service_units(
      "cron.service loaded active running Regular background program processing daemon\n"
      "ssh.service   loaded   inactive   dead    OpenBSD   Secure  Shell server\r\n"
      "four.service loaded active exited\n"
      "three.service loaded active\n"
      "\n");
  json want = json::parse(R"([
    {"DisplayName": "Regular background program processing daemon", "Name": "cron.service", "StartType": "loaded", "Status": "active/running"},
    {"DisplayName": "OpenBSD Secure Shell server", "Name": "ssh.service", "StartType": "loaded", "Status": "inactive/dead"},
    {"DisplayName": "", "Name": "four.service", "StartType": "loaded", "Status": "active/exited"}
  ])");
  EXPECT_EQ(got, want);
}

TEST(Services, SystemctlErrorsAreNotServices) {
  FakePrograms fakes;
  // Without systemd as PID 1 systemctl explains so on standard error, in enough words to
  // look like a unit line.
  fakes.add("systemctl",
            "[ \"$*\" = 'list-units --type=service --all --no-legend --plain --no-pager' ] || exit 9\n"
            "echo 'a.service loaded active running A'\n"
            "echo 'System has not been booted with systemd as init system (PID 1). Can'\"'\"'t operate.' >&2\n"
            "exit 1");
  // The fake answers only to this exact argument list and otherwise exits with 9 and prints
  // nothing, so a changed option shows up here as an empty listing.
  json services = list_services();
  // One entry means two things: the words on standard error were not parsed, and exit status 1 did
  // not discard the line on standard output.
  ASSERT_EQ(services.size(), 1u) << services.dump();
  EXPECT_EQ(services[0]["Name"], "a.service");
}

// The third field is the process id. Zero, negative, non-numeric and absent ids are skipped, and
// so is 4294967296, one more than 32 bits hold. "+77" counts as 77. The second window of 4321 adds
// nothing, and the ids keep the order in which they first appear.
TEST(AppWindows, OwnersOfTheWindowList) {
  EXPECT_EQ(parse_window_owners("0x01 0 4321 host Terminal\n"
                                "0x02 0 0 host Desktop\n"
                                "0x03 0 -1 host Odd\n"
                                "0x04 0 +77 host Plus\n"
                                "0x05 0 4321 host Terminal 2\r\n"
                                "0x06 0 abc host Name\n"
                                "0x07 0\n"
                                "0x08 -1 4294967296 host Big\n"
                                "0x09 -1 4294967295 host Max\n"),
            (std::vector<uint32_t>{4321, 77, 4294967295u}));
  FakePrograms fakes;
  // The window line is printed only when the first argument is -lp, so the expected 99 also pins
  // the option used.
  fakes.add("wmctrl", "[ \"$1\" = -lp ] && echo '0x1 0 99 h t' && echo 'Cannot get client list properties.' >&2");
  EXPECT_EQ(application_window_owners(), std::vector<uint32_t>{99});
}

TEST(Gpus, NvidiaQueryLines) {
  // Memory figures arrive in MiB and leave in bytes: 1024 becomes 1073741824. The second line
  // lacks its last field and is still accepted, with VideoDecode at 0; the third has seven fields
  // and is dropped.
  json gpus = parse_nvidia_adapters(
      "0, NVIDIA GeForce RTX 3060, 37, 1024, 12288, 55, 550.54, 00000000:01:00.0, 3, 4\n"
      "1, Tesla, [N/A], x, 2, [N/A], 535, 00000000:02:00.0, 9\n"
      "2, Short, 1, 2, 3, 4, 5\n");
  ASSERT_EQ(gpus.size(), 2u);
  EXPECT_EQ(gpus[0], json::parse(R"({"ded_total": 12884901888.0, "ded_used": 1073741824.0, "driver": "550.54",
      "engines": {"3D": 37.0, "VideoDecode": 4.0, "VideoEncode": 3.0}, "id": "nv0", "location": "00000000:01:00.0",
      "name": "NVIDIA GeForce RTX 3060", "temp": 55.0, "util": 37.0, "vendor": "nvidia"})"));
  // An unreadable figure is not treated alike everywhere: utilisation and used memory become 0,
  // while the temperature becomes null so that it is not taken for a real 0 degrees.
  EXPECT_EQ(gpus[1]["util"], 0.0);
  EXPECT_EQ(gpus[1]["engines"], json::parse(R"({"3D": 0.0, "VideoDecode": 0.0, "VideoEncode": 9.0})"));
  EXPECT_EQ(gpus[1]["temp"], nullptr);
  EXPECT_EQ(gpus[1]["ded_used"], 0.0);
  EXPECT_EQ(gpus[1]["ded_total"], 2097152.0);
}

TEST(Gpus, PmonLoads) {
  json procs = json::object();
  // Loads are keyed by the process id as text. Process 1234 runs on two adapters with 10 and 30
  // and ends at 30, not at the sum of 40. A "-" load adds no entry, "nan" and -4 count as 0, and a
  // row with a non-numeric id is skipped.
  add_nvidia_process_loads(
      "# gpu        pid  type    sm   mem   enc   dec   command\n"
      "# Idx          #   C/G     %     %     %     %   name\n"
      "    0       1234     G     10     5     -     -   Xorg\n"
      "    1       1234     C     30     1     -     -   Xorg\n"
      "    1       +55     C     -     1     -     -   dash\n"
      "    0       66     C     nan     1     -     -   nan\n"
      "    0       77     C     -4     1     -     -   neg\n"
      "    0       x     C     5\n",
      procs);
  EXPECT_EQ(procs, json::parse(R"({"1234": 30.0, "66": 0.0, "77": 0.0})"));
}

void write_card(const FixtureTree& tree, const std::string& card, const std::string& vendor) {
  // substr(4) is the digit after "card", so card2 gets the PCI address 0000:00:02.0. The pattern
  // leaves room for one digit only.
  tree.write("/sys/devices/pci0000:00/0000:00:0" + card.substr(4) + ".0/vendor", vendor + "\n");
  // The link is relative, as in sysfs: three steps up from class/drm/card0 lead to the fixture's
  // own /sys. Its last component is the address expected as "location".
  tree.link("/sys/class/drm/" + card + "/device", "../../../devices/pci0000:00/0000:00:0" + card.substr(4) + ".0");
}

TEST(Gpus, DrmCards) {
  FixtureTree tree;
  write_card(tree, "card0", "0x1002");
  // This is the folder that card0's device link leads to, so files written here are found through
  // the card.
  const std::string amd = "/sys/devices/pci0000:00/0000:00:00.0";
  tree.write(amd + "/gpu_busy_percent", "12\n");
  tree.write(amd + "/mem_info_vram_used", "1048576\n");
  // An unreadable total gives null and leaves the used figure beside it intact.
  tree.write(amd + "/mem_info_vram_total", "x\n");
  tree.write(amd + "/hwmon/hwmon3/temp1_input", "45000\n");
  write_card(tree, "card1", "0x8086");
  write_card(tree, "card2", "0x10de");
  // Connectors, render nodes and the version entry sit beside the cards in this folder and must
  // not be counted as adapters.
  tree.mkdir("/sys/class/drm/card0-DP-1");
  tree.mkdir("/sys/class/drm/renderD128");
  tree.mkdir("/sys/class/drm/version");

  json all = read_drm_adapters(tree.root(), false);
  ASSERT_EQ(all.size(), 3u) << all.dump();
  std::map<std::string, json> by_id;
  // Indexed by id, so the checks do not depend on the order in which the folder is read.
  for (const auto& g : all) by_id[g["id"]] = g;
  EXPECT_EQ(by_id["card0"], json::parse(R"({"ded_total": null, "ded_used": 1048576.0, "engines": {"3D": 12.0},
      "id": "card0", "location": "0000:00:00.0", "name": "AMD Radeon", "temp": 45.0, "util": 12.0, "vendor": "0x1002"})"));
  EXPECT_EQ(by_id["card1"]["name"], "Intel Graphics");
  EXPECT_EQ(by_id["card1"]["util"], nullptr);
  EXPECT_EQ(by_id["card1"]["engines"], json::parse(R"({"3D": null})"));
  EXPECT_EQ(by_id["card1"]["temp"], nullptr);
  EXPECT_EQ(by_id["card2"]["name"], "GPU");
  // With the flag set, one of the three cards is left out. The probe sets this against the
  // adapters that nvidia-smi reports, so that one card is not listed twice.
  EXPECT_EQ(read_drm_adapters(tree.root(), true).size(), 2u);
}

TEST(Gpus, ProbeWithNvidiaSmi) {
  FixtureTree tree;
  write_card(tree, "card0", "0x10de");
  FakePrograms fakes;
  // Without adapters from nvidia-smi, an NVIDIA card on the open driver is still listed.
  fakes.add("nvidia-smi", "exit 6");
  json sample = gpu_probe(tree.root());
  ASSERT_EQ(sample["gpus"].size(), 1u);
  EXPECT_EQ(sample["gpus"][0]["id"], "card0");
  EXPECT_EQ(sample["procs"], json::object());
  EXPECT_TRUE(sample["t"].is_number_unsigned());

  // The first argument selects the answer: "pmon" gets the process table, anything else the
  // adapter line. One fake thus serves both queries of a probe.
  fakes.add("nvidia-smi",
            "case \"$1\" in\n"
            "  pmon) echo '    0   4242   C   20   1   -   -   app' ;;\n"
            "  *) echo '0, GPU A, 5, 1, 2, 40, 550, 00000000:01:00.0, 0, 0' ;;\n"
            "esac");
  sample = gpu_probe(tree.root());
  // Still one adapter: nv0 now takes the place of card0, the same NVIDIA card seen through sysfs.
  ASSERT_EQ(sample["gpus"].size(), 1u);
  EXPECT_EQ(sample["gpus"][0]["id"], "nv0");
  EXPECT_EQ(sample["procs"], json::parse(R"({"4242": 20.0})"));

  // A hung nvidia-smi is killed; the other adapters are still reported.
  fakes.add("nvidia-smi", "exec sleep 60");
  const auto started = std::chrono::steady_clock::now();
  sample = gpu_probe(tree.root(), {.timeout = 300ms});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_EQ(sample["gpus"].size(), 1u);
  EXPECT_EQ(sample["gpus"][0]["id"], "card0");
}

TEST(Gpus, SamplerStartsAgainAfterARefusedThread) {
  FixtureTree tree;
  FakePrograms fakes;
  fakes.add("nvidia-smi", "exit 6");
  write_card(tree, "card0", "0x1002");
  // The counter is captured by reference, so it is declared before the sampler and outlives it.
  // The first start sees 1 and is refused; the second sees 0 and gets a real thread.
  int refusals = 1;
  GpuSampler sampler({.root = tree.root(), .period = 20ms, .start_thread = [&](std::function<void()> body) {
                        if (refusals-- > 0) return ov::Status(ov::fail("refused"));
                        return base::start_thread(std::move(body));
                      }});
  sampler.start_once();
  // Before the first probe the sample is an empty one without "t", which is how the loop below
  // recognises a real sample.
  EXPECT_EQ(sampler.latest(), json::parse(R"({"gpus": [], "procs": {}})"));
  sampler.start_once();  // tried again, and started now
  json sample;
  // Polls for at most 500 times 10 ms, about 5 s, and stops at the first sample that carries a
  // time.
  for (int i = 0; i < 500 && !sample.contains("t"); ++i) {
    std::this_thread::sleep_for(10ms);
    sample = sampler.latest();
  }
  ASSERT_TRUE(sample.contains("t")) << sample.dump();
  EXPECT_EQ(sample["gpus"].size(), 1u);
}

}  // namespace
}  // namespace orvel::sysmon
