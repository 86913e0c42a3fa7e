// `OZO --run`: the program started as a command, without a display, over small text images.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "project/project_log_manager.h"
#include "project/run/run_plan.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/support/process.h"
#include "project/project_file.h"

namespace {

using namespace std::chrono_literals;
using ozotest::Process;
using ozotest::ReadFile;
using ozotest::WriteFile;
namespace fs = std::filesystem;

// An input block, invert, the image's mean, the inverted image saved as TIFF and the mean as text;
// the saves named after the input recorded in the log.
std::string Project(const std::string& input, const std::string& saveBase = {}) {
    // The cut is at the last dot of the whole path, so ".../images/img0.txt" gives
    // ".../images/img0" and the saves are recorded as "img0_i2" and "img0_m3". The input therefore
    // needs an extension: without one, a dot in a folder's name would be taken instead.
    const std::string base = input.substr(0, input.rfind('.'));
    const std::string imageSave = saveBase.empty() ? base + "_i2" : saveBase;
    // Builds the four edge elements of one operand's block, 120 wide and 90 high. frame("Dest1",
    // 10, 180) gives top 10, left 180, bottom 100 and right 300. A step that reads an operand
    // repeats the place where that operand was put, so the top and left passed for a source must
    // match those of its destination.
    auto frame = [](const char* end, int top, int left) {
        return "<OpdTop" + std::string(end) + ">" + std::to_string(top) + "</OpdTop" + end + ">\n<OpdLeft" + end +
               ">" + std::to_string(left) + "</OpdLeft" + end + ">\n<OpdBot" + end + ">" + std::to_string(top + 90) +
               "</OpdBot" + end + ">\n<OpdRght" + end + ">" + std::to_string(left + 120) + "</OpdRght" + end + ">\n";
    };
    // The steps are tied together by operand numbers: 1 is the input, 2 the inverted image, 3 the
    // mean, and the two saves read 2 and 3. MeanProject cuts this text at the openings of the
    // steps with codes 5, 10 and 2, so their order and the exact "<Op>\n<OpCode>" spelling have to
    // stay as they are.
    return "<?xml version=\"1.0\" ?>\n<Proj>\n<OpLog>\n"
           "<Op>\n<OpCode>1</OpCode>\n<OpdIdDest1>1</OpdIdDest1>\n<OpdPathDest1>" + input + "</OpdPathDest1>\n" +
           frame("Dest1", 10, 10) + "</Op>\n"
           "<Op>\n<OpCode>5</OpCode>\n<OpdIdSrc1>1</OpdIdSrc1>\n<OpdIdDest1>2</OpdIdDest1>\n" + frame("Src1", 10, 10) +
           frame("Dest1", 10, 180) + "</Op>\n"
           "<Op>\n<OpCode>10</OpCode>\n<OpdIdSrc1>1</OpdIdSrc1>\n<OpdIdDest1>3</OpdIdDest1>\n" + frame("Src1", 10, 10) +
           frame("Dest1", 150, 180) + "</Op>\n"
           "<Op>\n<OpCode>2</OpCode>\n<OpdIdSrc1>2</OpdIdSrc1>\n<OpdPathSrc1>" + imageSave + "</OpdPathSrc1>\n" +
           frame("Src1", 10, 180) + "<FType>1</FType>\n</Op>\n"
           "<Op>\n<OpCode>43</OpCode>\n<OpdIdSrc1>3</OpdIdSrc1>\n<OpdPathSrc1>" + base + "_m3</OpdPathSrc1>\n" +
           frame("Src1", 150, 180) + "<FType>10</FType>\n</Op>\n"
           "</OpLog>\n<OpdLog>\n</OpdLog>\n</Proj>\n";
}

// A width x height text image whose pixels follow the seed; its mean worked out here.
double WriteImage(const std::string& path, int seed, int width = 6, int height = 5) {
    // The tests compare the returned mean for exact equality with what the program computes. For
    // the 6 x 5 image of seed 1 no pixel wraps, the sum is 3465 and the mean 115.5; for seed 2 the
    // sum is 4469 and the mean 148.9666..., which needs the full digits of a double to be read
    // back unchanged.
    std::string text;
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The remainder keeps the pixel within 0 to 255. With seed 2 the last pixel, x = 5 and
            // y = 4, comes to 74 + 55 + 92 + 40 = 261 and is written as 5. The sum below takes the
            // reduced value, as a reader of the file would.
            const int v = (seed * 37 + x * 11 + y * 23 + x * y * seed) % 256;
            sum += v;
            text += (x ? " " : "") + std::to_string(v);
        }
        text += "\n";
    }
    WriteFile(path, text);
    // The sum of whole numbers is exact in a double, so the one division is the single place where
    // rounding happens.
    return sum / (width * height);
}

// The names of the files that differ between two sets (missing on one side, or other bytes); the
// bytes themselves are too long to print.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    // An empty result means that the two sets hold the same names with the same bytes, which is
    // why callers compare it with "". The order of the arguments matters just for the wording
    // "first" and "second".
    std::string out;
    for (const auto& [name, bytes] : a) {
        const auto it = b.find(name);
        if (it == b.end()) out += name + " only in the first; ";
        else if (it->second != bytes) out += name + " differs; ";
    }
    // The first loop has already reported names with other bytes, so this one looks for names that
    // are absent from the first set and no difference is told twice.
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out += name + " only in the second; ";
    return out;
}

// What a finished run leaves to check. The status stays at -1 when the wait gives neither an exit
// nor a signal, so a run that does not end in time fails a comparison with any of the expected
// exit statuses.
struct Outcome {
    int status = -1;
    std::string err;
};

// Gives each test a scratch folder with three small images under images/, a list of them and a
// project that reads the first. Start launches the program there and returns at once, while Run
// waits and collects the status and the standard error. Outputs says what the runs should write
// and Written what they did write; both go by images_, so a test that puts further inputs into
// images/ must add them to images_ or account for them itself.
class HeadlessRun : public testing::Test {
protected:
    // The order matters: images/ must exist before the images are written, and images_ must be
    // filled before the list and the project that name its entries.
    void SetUp() override {
        program_ = ozotest::ProgramPath("bin/OZO");
        ASSERT_FALSE(program_.empty()) << "OZO_BINARY_DIR is not set";
        ASSERT_EQ(mkdir(Dir("images").c_str(), 0700), 0);
        for (int i = 0; i < 3; ++i) {
            const std::string image = Dir("images/img" + std::to_string(i) + ".txt");
            // Pushed in step with images_, so means_[k] belongs to images_[k]. The seeds are 1, 2
            // and 3.
            means_.push_back(WriteImage(image, i + 1));
            images_.push_back(image);
        }
        WriteList("list.txt", images_);
        WriteFile(Dir("cells.ozj"), Project(images_[0]));
    }

    // Turns a name relative to the scratch folder into a full path. An empty name is accepted as
    // well and stands for the folder itself, which the reset between cases relies on.
    std::string Dir(const std::string& name) const { return scratch_ / name; }
    void WriteList(const std::string& name, const std::vector<std::string>& files) const {
        std::string text;
        for (const auto& f : files) text += f + "\n";
        WriteFile(Dir(name), text);
    }
    // Cuts at the last dot just as Project does for its recorded names, so Stem(image) + "_i2.tif"
    // is the name to expect beside that image.
    static std::string Stem(const std::string& image) { return image.substr(0, image.rfind('.')); }
    // Two files for each image, in the order of images_: the saved image of operand 2 and the text
    // of operand 3. This matches the two saves in Project and has to change with them.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> out;
        for (const auto& image : images_) {
            out.push_back(Stem(image) + "_i2.tif");
            out.push_back(Stem(image) + "_m3.txt");
        }
        return out;
    }
    // Everything in the images folder but the images: what the runs wrote.
    std::map<std::string, std::string> Written() const {
        // Keyed by the bare file name, so sets taken at different times can be compared directly.
        // The images are left out by comparing whole path strings; this works because images_ was
        // built with the same Dir("images") prefix that the iterator puts before its names.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Dir("images")))
            if (std::find(images_.begin(), images_.end(), entry.path().string()) == images_.end())
                files[entry.path().filename().string()] = ReadFile(entry.path().string());
        return files;
    }
    // Written returns a finished map, so the folder is no longer being read while its files are
    // removed.
    void RemoveWritten() const {
        for (const auto& [name, bytes] : Written()) fs::remove(Dir("images/" + name));
    }

    // Started with no display and no Qt variable: the command must choose its platform itself.
    // With project empty the arguments are the whole command line after the program's name.
    std::unique_ptr<Process> Start(const std::vector<std::string>& args, const std::string& name = "run",
                                   const std::map<std::string, std::string>& env = {},
                                   const std::string& project = "cells.ozj") {
        // The project comes first and the caller's arguments after it. An empty project leaves out
        // --run too, which the tests need for command lines such as "--help" or a project file
        // without a run.
        std::vector<std::string> all;
        if (!project.empty()) all = {"--run", Dir(project)};
        all.insert(all.end(), args.begin(), args.end());
        // Empty display variables keep a desktop session of the machine from being used by
        // accident. TMPDIR points into the scratch folder, so the run's "ozo-run-" folder appears
        // where the tests look for one left behind.
        std::map<std::string, std::string> vars{
            {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"TMPDIR", scratch_.Path()}};
        // Applied last so that a case can add a variable or replace one of the defaults above; the
        // signal hook of the later cases comes in this way.
        for (const auto& [k, v] : env) vars[k] = v;
        // The name picks the two files that receive the standard output and error. Runs that are
        // under way together need different names, or they would write into the same files.
        return std::make_unique<Process>(program_, all, vars, Dir(name + ".out"), Dir(name + ".err"));
    }
    // The exit status, or minus the signal that ended the process.
    Outcome Run(const std::vector<std::string>& args, const std::string& name = "run",
                const std::map<std::string, std::string>& env = {}, const std::string& project = "cells.ozj") {
        auto process = Start(args, name, env, project);
        // The wait is bounded so that a hanging program fails its test instead of stopping the
        // whole suite. The error file is read after it, when the process has finished writing.
        const auto status = process->WaitForExit(120s);
        Outcome o;
        o.err = ReadFile(Dir(name + ".err"));
        // An exit and a death by signal are kept apart by sign: a run that catches SIGTERM and
        // exits gives 128 + 15 = 143, while one killed by SIGKILL gives -9.
        if (status && WIFEXITED(*status)) o.status = WEXITSTATUS(*status);
        if (status && WIFSIGNALED(*status)) o.status = -WTERMSIG(*status);
        return o;
    }

    std::string program_;
    // The root of what a test writes, and the runs' temporary folder as well.
    ozotest::ScratchFolder scratch_;
    std::vector<std::string> images_;
    // Holds the means of the three images from SetUp. A test that appends to images_ does not
    // extend it, so an index past 2 is not valid here.
    std::vector<double> means_;
};

// Splits at every comma and knows nothing of quotes, so it suits tables whose fields hold no
// comma. "0,a.txt,115.5,ok" gives four fields. An empty field at the end of a line is dropped,
// because the stream has nothing left to read after the last comma, and a carriage return would
// stay in the last field.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// The plain case from end to end: three passes, six output files, one progress line for each pass
// and a table. The mean is checked twice, in the table against the value worked out in WriteImage
// and in the text file that the pass saved.
TEST_F(HeadlessRun, MakesEveryPassWithoutADisplayAndTablesTheValuesTheSavesWrote) {
    const Outcome o = Run({"--files", "1=" + Dir("list.txt"), "--values", Dir("values.csv")});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const auto& file : Outputs()) EXPECT_TRUE(fs::exists(file)) << file;
    // One progress line per pass.
    for (int k = 0; k < 3; ++k)
        EXPECT_NE(o.err.find("pass " + std::to_string(k) + ", " + std::to_string(k + 1) + " of 3: " + images_[k]),
                  std::string::npos)
            << o.err;
    // Four rows are the header and three passes. The columns are the pass number, the path of
    // operand 1, the value of operand 3 and the status, so the mean stands at index 2.
    const auto rows = CsvRows(ReadFile(Dir("values.csv")));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"pass", "input 1", "3 mean of image", "status"}));
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(rows[k + 1].size(), 4u);
        EXPECT_EQ(rows[k + 1][3], "ok");
        EXPECT_EQ(rows[k + 1][0], std::to_string(k));
        EXPECT_EQ(rows[k + 1][1], images_[k]);
        // Exactly the mean worked out here (17 digits read back), and the value's own file agrees.
        EXPECT_EQ(std::strtod(rows[k + 1][2].c_str(), nullptr), means_[k]) << rows[k + 1][2];
        const double saved = std::strtod(ReadFile(Stem(images_[k]) + "_m3.txt").c_str(), nullptr);
        // The tolerance is a millionth of the value, for 115.5 about 0.0001. The saved text is
        // held to this, while the table has to give back the same double.
        EXPECT_NEAR(saved, means_[k], 1e-6 * std::fabs(means_[k]));
    }
    // The run's own temporary folder is gone.
    for (const auto& entry : fs::directory_iterator(scratch_.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("ozo-run-", 0), std::string::npos) << entry.path();
}

// Pins the meaning of the exit statuses: 0 when the passes were made, 1 when a pass failed, 2 when
// the run is refused and 3 when a question about existing files was answered No. The table covers
// each with the words expected on the standard error; the checks after it need other projects or
// look at which passes were made.
TEST_F(HeadlessRun, ExitStatusesAndTheirMessages) {
    // Blank lines are no entries, so this list exists and can be read but names nothing. That is a
    // different refusal from a list that cannot be read.
    WriteFile(Dir("empty.txt"), "\n\n");
    // The missing file stands in the middle, so there is a good pass before it and one after it.
    // This lets the checks below tell a run that goes on after a failure from one that stops.
    WriteList("missing-one.txt", {images_[0], Dir("images/gone.txt"), images_[2]});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool outputsExist;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"unknown option", {"--frobnicate"}, false, 2, "unknown argument"},
        {"shard K not below N", {"--shard", "4/4"}, false, 2, "K must be below N"},
        {"shard without slash", {"--shard", "3"}, false, 2, "--shard wants K/N"},
        {"list missing", {"--files", "1=" + Dir("nolist.txt")}, false, 2, "cannot read the list"},
        {"list empty", {"--files", "1=" + Dir("empty.txt")}, false, 2, "holds no file"},
        {"list for no input", {"--files", "2=" + Dir("list.txt")}, false, 2, "is not an input image"},
        {"values in a missing folder", {"--files", "1=" + Dir("list.txt"), "--values", Dir("no/such/v.csv")}, false, 2,
         "cannot write the values table"},
        {"a listed file missing", {"--files", "1=" + Dir("missing-one.txt")}, false, 1, "open file"},
        {"existing outputs answered No", {"--files", "1=" + Dir("list.txt")}, true, 3, "answered No"},
        // The Yes given before the run: no question is asked, and every file is written over.
        {"existing outputs with --overwrite", {"--files", "1=" + Dir("list.txt"), "--overwrite"}, true, 0,
         "3 of 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveWritten();
        // Real outputs are made first and then filled with "stale". The files then have the right
        // names, and a file left alone can be told from one written again, which equal bytes would
        // hide.
        if (c.outputsExist) {
            ASSERT_EQ(Run({"--files", "1=" + Dir("list.txt"), "--quiet"}).status, 0);
            for (const std::string& file : Outputs()) WriteFile(file, "stale\n");
        }
        // Taken after the old outputs are in place, since those belong to what a refused run has
        // to leave untouched.
        const auto before = Written();
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // Status 1 is not included: a run with one failed pass still writes the files of the other
        // passes.
        if (c.status == 2 || c.status == 3) {
            EXPECT_EQ(Differences(Written(), before), "") << "a refused run changed files";
        }
        // With --overwrite no question may be put, so the word "answered" must be missing from the
        // messages, and none of the six files may keep the old text.
        if (c.outputsExist && c.status == 0) {
            EXPECT_EQ(o.err.find("answered"), std::string::npos) << o.err;
            for (const std::string& file : Outputs()) EXPECT_NE(ReadFile(file), "stale\n") << file;
        }
    }
    // A project that is no project.
    WriteFile(Dir("cells.ozj"), "not a project\n");
    Outcome bad = Run({});
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_NE(bad.err.find("cannot open the project"), std::string::npos) << bad.err;
    // The valid project is put back here, as the runs below read the same file again.
    WriteFile(Dir("cells.ozj"), Project(images_[0]));
    // The missing file's pass failed with its pass named; the others were made.
    RemoveWritten();
    Outcome o = Run({"--files", "1=" + Dir("missing-one.txt"), "--quiet"});
    EXPECT_EQ(o.status, 1);
    // Passes are counted from 0, so the second entry of the list is pass 1.
    EXPECT_NE(o.err.find("pass 1 (" + Dir("images/gone.txt") + ")"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::exists(Stem(images_[2]) + "_i2.tif"));
    // --stop-on-error ends the run there.
    RemoveWritten();
    // The same list with the option: the pass before the missing file has left its image, the one
    // after it has not been made.
    o = Run({"--files", "1=" + Dir("missing-one.txt"), "--quiet", "--stop-on-error"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(fs::exists(Stem(images_[0]) + "_i2.tif"));
    EXPECT_FALSE(fs::exists(Stem(images_[2]) + "_i2.tif"));
}

// Three refusals that must come before anything is written, with a check between them that the
// names recorded in the saves do not matter. The refusals show that output names are worked out
// for the whole list in advance, because a clash between passes 0 and 2 is reported while images/
// is still empty.
TEST_F(HeadlessRun, RefusesBeforeAnyPassWhenTwoPassesWouldWriteOneFileOrTheFolderIsClosed) {
    // One file listed twice: both passes would write its results.
    WriteList("twice.txt", {images_[0], images_[1], images_[0]});
    Outcome o = Run({"--files", "1=" + Dir("twice.txt")});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(Stem(images_[0]) + "_i2.tif (passes 0 and 2)"), std::string::npos) << o.err;
    EXPECT_TRUE(Written().empty());
    // Two files whose names differ only in their extension give their saves one name.
    fs::copy_file(images_[1], Stem(images_[0]) + ".text");
    WriteList("alike.txt", {images_[0], Stem(images_[0]) + ".text"});
    o = Run({"--files", "1=" + Dir("alike.txt")});
    // Removed before the folder is checked, because the copy is not in images_ and Written would
    // count it as an output.
    fs::remove(Stem(images_[0]) + ".text");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(Stem(images_[0]) + "_i2.tif (passes 0 and 1)"), std::string::npos) << o.err;
    EXPECT_TRUE(Written().empty());
    // The names the saves recorded play no part: a save recorded as a fixed file, even in a folder
    // that does not exist, writes beside each pass's input, as the plan says.
    for (const std::string& recorded : {Dir("fixed"), Dir("nofolder/x")}) {
        // Recording "fixed" must not produce fixed.tif: the saves go to the names derived from
        // each listed input, the same six that Outputs gives.
        WriteFile(Dir("cells.ozj"), Project(images_[0], recorded));
        o = Run({"--files", "1=" + Dir("list.txt"), "--quiet"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err.find("which the plan named"), std::string::npos) << o.err;
        for (const std::string& f : Outputs()) EXPECT_TRUE(fs::exists(f)) << f;
        EXPECT_FALSE(fs::exists(Dir("fixed.tif")));
        RemoveWritten();
    }
    // The permission bits do not hold back the superuser, who could write into the folder
    // regardless, so the check is left out when the tests run as root.
    if (geteuid() != 0) {
        WriteFile(Dir("cells.ozj"), Project(images_[0]));
        // Mode 0500 leaves the images readable but lets no file be created beside them. The mode
        // is set back right after the run, before the checks, so that the folder can be used and
        // removed again.
        chmod(Dir("images").c_str(), 0500);
        o = Run({"--files", "1=" + Dir("list.txt")});
        chmod(Dir("images").c_str(), 0700);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("cannot write into the output folder " + Dir("images")), std::string::npos) << o.err;
    }
}

// One step: an input (code 1, no source) or a step from one source, with a recorded path and
// the elements that follow the frames.
std::string Step(int code, int source, int destination, const std::string& path = {}, const std::string& tail = {}) {
    // A number of 0 stands for no operand. Step(1, 0, 1, path) is an input whose path goes to the
    // destination, Step(2, 2, 0, path, tail) a save whose path goes to the source, and Step(5, 1,
    // 2) a step between two operands without a path.
    std::string text = "<Op>\n<OpCode>" + std::to_string(code) + "</OpCode>\n";
    // The same frame serves for the source and the destination of every step, so the blocks of
    // these projects lie on top of each other.
    auto frame = [&](const std::string& end) {
        return "<OpdTop" + end + ">10</OpdTop" + end + ">\n<OpdLeft" + end + ">10</OpdLeft" + end + ">\n<OpdBot" +
               end + ">100</OpdBot" + end + ">\n<OpdRght" + end + ">130</OpdRght" + end + ">\n";
    };
    if (source) text += "<OpdIdSrc1>" + std::to_string(source) + "</OpdIdSrc1>\n";
    if (source && !path.empty()) text += "<OpdPathSrc1>" + path + "</OpdPathSrc1>\n";
    if (destination) text += "<OpdIdDest1>" + std::to_string(destination) + "</OpdIdDest1>\n";
    if (!source && !path.empty()) text += "<OpdPathDest1>" + path + "</OpdPathDest1>\n";
    if (source) text += frame("Src1");
    if (destination) text += frame("Dest1");
    return text + tail + "</Op>\n";
}

// Holds three accounts of the output names against each other for several kinds of save: the names
// written down by hand in the case, the names OZO_RunPlan gives when it reads the same project,
// and the files found after the run. A change to the naming in the plan or in the saving alone
// shows up here.
TEST_F(HeadlessRun, ThePlanNamesTheFilesThePassesWrite) {
    // Three pages of one TIFF file, each a list entry of its own.
    const std::string stack = Dir("images/stack.tif");
    {
        // Each page is one row of three pixels: page k holds 10k, 10k + 1 and 200. The first two
        // pixels differ from page to page, so the check at the end can tell which page was read.
        ozotest::TiffLayout layout;
        layout.width = 3;
        layout.height = 1;
        TIFF* tif = TIFFOpen(stack.c_str(), "wl");
        ASSERT_NE(tif, nullptr);
        for (uint8_t page = 0; page < 3; ++page) {
            ozotest::WriteDirectory(tif, layout, {uint8_t(10 * page), uint8_t(10 * page + 1), 200});
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
    }
    std::vector<std::string> pages;
    // These names are not files of their own: stack_$1.tif stands for page 1 of stack.tif, counted
    // from 0. The outputs keep the mark, as in stack_$1_i2.tif, which keeps the three pages apart.
    for (int k = 0; k < 3; ++k) pages.push_back(Dir("images/stack_$" + std::to_string(k) + ".tif"));
    WriteList("pages.txt", pages);
    ASSERT_EQ(mkdir(Dir("out").c_str(), 0700), 0);

    const std::string invert = Step(5, 1, 2);
    // One saving step per case, so that each pass writes a single file and the comparison below
    // can pair files with inputs. The recorded paths in the steps differ from the expected names
    // on purpose of showing that the input decides them.
    struct Case {
        const char* what;
        std::string steps;  // after the input
        std::vector<std::string> inputs;
        std::vector<std::string> options;
        // The file pass k writes, by hand from its input's path without the extension.
        std::function<std::string(const std::string& stem)> expected;
    };
    const std::string out = Dir("out");
    const std::vector<Case> cases = {
        {"an image saved", invert + Step(2, 2, 0, "recorded_i2", "<FType>1</FType>\n"), images_, {},
         [](const std::string& stem) { return stem + "_i2.tif"; }},
        {"pages of one file", invert + Step(2, 2, 0, Dir("images/stack_i2"), "<FType>1</FType>\n"), pages, {},
         [](const std::string& stem) { return stem + "_i2.tif"; }},
        {"a value saved as text", Step(10, 1, 3) + Step(43, 3, 0, "recorded_m3", "<FType>10</FType>\n"), images_, {},
         [](const std::string& stem) { return stem + "_m3.txt"; }},
        {"a histogram saved", invert + Step(188, 2, 0, "recorded.histo.csv", "<FType>11</FType>\n"), images_, {},
         [](const std::string& stem) { return stem + "_i2.histo.csv"; }},
        {"an output folder", invert + Step(2, 2, 0, "recorded_i2", "<FType>2</FType>\n"), images_, {"--output", out},
         [out](const std::string& stem) { return out + stem.substr(stem.rfind('/')) + "_i2.bmp"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string>& inputs = c.inputs;
        WriteList("inputs.txt", inputs);
        // The input step records the first entry alone; the other passes get theirs from the list
        // on the command line.
        WriteFile(Dir("cells.ozj"), "<?xml version=\"1.0\" ?>\n<Proj>\n<OpLog>\n" + Step(1, 0, 1, inputs[0]) +
                                        c.steps + "</OpLog>\n<OpdLog>\n</OpdLog>\n</Proj>\n");
        std::vector<std::string> args = {"--files", "1=" + Dir("inputs.txt"), "--quiet"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        // A quiet run without problems prints nothing at all, not even its progress.
        EXPECT_EQ(o.err, "");

        // What the plan names, pass by pass, read as the run reads the project.
        OZO_ProjLogMng logs;
        ASSERT_TRUE(LoadProject(Dir("cells.ozj"), logs));
        OZO_RunPlan plan;
        plan.Read(logs);
        // The case with an output folder is the one that has options, so options present means
        // that the plan must be given that folder too.
        if (!c.options.empty()) plan.SetOutputFolder(out);
        // Both maps go from file name to input, so equality proves more than the same set of
        // names: each name must also belong to the same pass.
        std::map<std::string, std::string> planned, expected;
        for (const std::string& input : inputs) {
            const std::vector<std::string> files = plan.FilesOfPass({{1, input}});
            ASSERT_EQ(files.size(), 1u);
            planned[files[0]] = input;
            expected[c.expected(Stem(input))] = input;
        }
        EXPECT_EQ(planned, expected);
        // What the passes wrote: one file each, named as planned.
        std::map<std::string, std::string> written;
        // Both folders are looked at whatever the case, so a file that landed in the wrong one is
        // found as well.
        for (const std::string& folder : {Dir("images"), out})
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string path = entry.path().string();
                // The three text images lie in the folder even in the case whose inputs are pages,
                // and stack.tif is not itself a list entry. Both are therefore excluded beside the
                // inputs of the case.
                if (std::find(c.inputs.begin(), c.inputs.end(), path) == c.inputs.end() && path != stack &&
                    std::find(images_.begin(), images_.end(), path) == images_.end())
                    written[path] = "";
            }
        ASSERT_EQ(written.size(), planned.size());
        for (const auto& [file, input] : planned) EXPECT_TRUE(written.count(file)) << file;
        // The next case may write the same names, and an existing file would lead to a question
        // answered No and status 3.
        for (const auto& [file, input] : written) fs::remove(file);
    }
    // Each page's file holds that page inverted, read back by libtiff.
    for (int k = 0; k < 3; ++k) {
        const std::string file = Stem(pages[size_t(k)]) + "_i2.tif";
        WriteList("one.txt", {pages[size_t(k)]});
        // The recorded input is page 0 for all three runs while the list names page k. Finding the
        // pixels of page k in the result shows that the list decided what was read.
        WriteFile(Dir("cells.ozj"), "<?xml version=\"1.0\" ?>\n<Proj>\n<OpLog>\n" + Step(1, 0, 1, pages[0]) + invert +
                                        Step(2, 2, 0, "x", "<FType>1</FType>\n") + "</OpLog>\n<OpdLog>\n</OpdLog>\n</Proj>\n");
        ASSERT_EQ(Run({"--files", "1=" + Dir("one.txt"), "--quiet"}).status, 0);
        const ozotest::Read got = ozotest::ReadWithLibtiff(file);
        ASSERT_TRUE(got.ok) << file;
        // An inverted pixel is 255 less the original. Page 2 holds 20, 21 and 200, so its file
        // must hold 235, 234 and 55.
        EXPECT_EQ(got.rows, (std::vector<uint8_t>{uint8_t(255 - 10 * k), uint8_t(254 - 10 * k), 55})) << file;
    }
}

// One run makes the reference files and table; then two shards make the same batch between them,
// and both the files and the merged tables must be identical to it.
TEST_F(HeadlessRun, ShardsTogetherWriteTheFilesAndRowsOfOneRun) {
    ASSERT_EQ(Run({"--files", "1=" + Dir("list.txt"), "--values", Dir("one.csv"), "--quiet"}).status, 0);
    const auto one = Written();
    ASSERT_EQ(one.size(), 6u);
    RemoveWritten();
    // Both shards are started before either is waited for, so they can work in the same folder at
    // the same time. Each has its own table and its own error file.
    std::vector<std::unique_ptr<Process>> shards;
    for (int k = 0; k < 2; ++k)
        shards.push_back(Start({"--files", "1=" + Dir("list.txt"), "--shard", std::to_string(k) + "/2", "--values",
                                Dir("part-" + std::to_string(k) + ".csv"), "--quiet"},
                               "shard" + std::to_string(k)));
    for (auto& s : shards) {
        const auto status = s->WaitForExit(120s);
        ASSERT_TRUE(status && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    // The union of the shards' files is compared, which covers a pass left out as well as one with
    // other bytes.
    EXPECT_EQ(Differences(Written(), one), "");
    // --quiet leaves nothing on the standard error of a run without problems.
    EXPECT_EQ(ReadFile(Dir("shard0.err")), "");
    // The documented merge gives the one run's table.
    const std::string merge = "cd " + scratch_.Path() +
                              " && { head -n 1 part-0.csv; tail -q -n +2 part-*.csv | sort -t, -k1,1n; } > merged.csv";
    // The command takes the header from one part and the rows after the first line from both.
    // Shard 0 makes passes 0 and 2 and shard 1 makes pass 1, so the rows arrive as 0, 2, 1 and the
    // numeric sort on the first field puts them in the order of a single run.
    ASSERT_EQ(std::system(merge.c_str()), 0);
    EXPECT_EQ(ReadFile(Dir("merged.csv")), ReadFile(Dir("one.csv")));
    // Without lists a project has one pass, made by shard 0 only.
    RemoveWritten();
    // A shard with nothing to do is no error: it ends with status 0 and writes no file.
    EXPECT_EQ(Run({"--shard", "1/2"}).status, 0);
    EXPECT_TRUE(Written().empty());
    const Outcome o = Run({"--shard", "0/2"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("no file lists: one pass, made by shard 0"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::exists(Stem(images_[0]) + "_i2.tif"));
}

// A complete run gives the reference bytes. Two runs with --skip-done are then stopped, one by
// SIGINT and one by SIGTERM, and a last one finishes the batch. They share the output files and
// the table, so each goes on from where the one before it stopped.
TEST_F(HeadlessRun, StopSignalsEndThePassWholeAndSkipDoneCompletesTheBatch) {
    // Enough passes over larger images that the signal arrives in the middle.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) {
        const std::string image = Dir("images/big" + std::to_string(i) + ".txt");
        WriteImage(image, i + 5, 300, 200);
        many.push_back(image);
    }
    // The new images lie in images/, so they must join images_ here; otherwise Written would take
    // the 40 inputs for outputs.
    images_.insert(images_.end(), many.begin(), many.end());
    WriteList("many.txt", many);
    ASSERT_EQ(Run({"--files", "1=" + Dir("many.txt"), "--quiet"}).status, 0);
    const auto whole = Written();
    RemoveWritten();

    // Either signal ends the pass under way with its status, leaving whole files only: the bytes of
    // the complete run.
    for (const int signal : {SIGINT, SIGTERM}) {
        // The second stopped run begins with the files of the first still there. Counting from
        // this number makes the wait below depend on what the present run adds.
        const size_t before = Written().size();
        auto run = Start({"--files", "1=" + Dir("many.txt"), "--values", Dir("v.csv"), "--skip-done"}, "stopped");
        // Four new files are two passes' worth, so the signal comes when the run is well under
        // way. The wait also ends when the process does, and the next check then tells that the
        // batch was too quick for the test.
        ASSERT_TRUE(ozotest::WaitUntil([&] { return Written().size() >= before + 4 || !run->Running(); }, 120s));
        ASSERT_TRUE(run->Running()) << "the batch ended before the signal";
        run->Kill(signal);
        const auto status = run->WaitForExit(60s);
        ASSERT_TRUE(status && WIFEXITED(*status)) << ReadFile(Dir("stopped.err"));
        // SIGINT gives 130 and SIGTERM 143. The process must exit by itself with this number;
        // death by the signal would fail the check before.
        EXPECT_EQ(WEXITSTATUS(*status), 128 + signal);
        const auto partial = Written();
        EXPECT_LT(partial.size(), whole.size());
        for (const auto& [name, bytes] : partial) {
            ASSERT_TRUE(whole.count(name)) << name;
            // Compared inside EXPECT_TRUE so that a failure prints the file's name and not the
            // bytes of two images.
            EXPECT_TRUE(bytes == whole.at(name)) << name << " is not whole";
        }
    }

    const Outcome o = Run({"--files", "1=" + Dir("many.txt"), "--values", Dir("v.csv"), "--skip-done"}, "rerun");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Differences(Written(), whole), "");
    EXPECT_NE(o.err.find("done already"), std::string::npos);
    // One header, and a row for every pass across the two runs.
    auto rows = CsvRows(ReadFile(Dir("v.csv")));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0], "pass");
    // Duplicates are dropped after sorting, so the count is of different pass numbers: 40 means
    // that no pass is without a row, whichever of the runs wrote it.
    std::vector<int> passes;
    for (size_t r = 1; r < rows.size(); ++r) passes.push_back(std::stoi(rows[r][0]));
    std::sort(passes.begin(), passes.end());
    passes.erase(std::unique(passes.begin(), passes.end()), passes.end());
    EXPECT_EQ(passes.size(), 40u);
}

// Two inputs with two files each make four passes. The test fixes the order of the combinations
// and shows that a list stored in the project and one from the command line work together.
TEST_F(HeadlessRun, PassesFollowTheToolbarsOrderOverTheProjectsOwnListAndAGivenOne) {
    // Operand 1 carries its own list of two files in the project; operand 2 gets two from the
    // command line. The means of both are the pass's values.
    const std::string list1 = images_[0] + "\n" + images_[1] + "\n";
    // This input step has code 122 and carries its files, one to a line, in its own list element;
    // operand 2 is a plain input with code 1 whose single path is replaced by the list given to
    // the run.
    const std::string block1 = "<Op>\n<OpCode>122</OpCode>\n<OpdIdDest1>1</OpdIdDest1>\n<OpdPathDest1>" + images_[0] +
                               "</OpdPathDest1>\n<OpdListDest1>\n" + list1 +
                               "</OpdListDest1>\n<OpdTopDest1>10</OpdTopDest1>\n<OpdLeftDest1>10</OpdLeftDest1>\n"
                               "<OpdBotDest1>100</OpdBotDest1>\n<OpdRghtDest1>130</OpdRghtDest1>\n</Op>\n";
    auto open = [](int id, const std::string& path, int top) {
        return "<Op>\n<OpCode>1</OpCode>\n<OpdIdDest1>" + std::to_string(id) + "</OpdIdDest1>\n<OpdPathDest1>" + path +
               "</OpdPathDest1>\n<OpdTopDest1>" + std::to_string(top) + "</OpdTopDest1>\n<OpdLeftDest1>10</OpdLeftDest1>\n"
               "<OpdBotDest1>" + std::to_string(top + 90) + "</OpdBotDest1>\n<OpdRghtDest1>130</OpdRghtDest1>\n</Op>\n";
    };
    // Adds a mean of one input. The source frame must sit where the input was put, so the top
    // passed here is the same as that input's: 10 for operand 1 and 150 for operand 2.
    auto mean = [](int source, int id, int top) {
        const std::string t = std::to_string(top), b = std::to_string(top + 90);
        return "<Op>\n<OpCode>10</OpCode>\n<OpdIdSrc1>" + std::to_string(source) + "</OpdIdSrc1>\n<OpdIdDest1>" +
               std::to_string(id) + "</OpdIdDest1>\n<OpdTopSrc1>" + t + "</OpdTopSrc1>\n<OpdLeftSrc1>10</OpdLeftSrc1>\n"
               "<OpdBotSrc1>" + b + "</OpdBotSrc1>\n<OpdRghtSrc1>130</OpdRghtSrc1>\n<OpdTopDest1>" + t +
               "</OpdTopDest1>\n<OpdLeftDest1>180</OpdLeftDest1>\n<OpdBotDest1>" + b +
               "</OpdBotDest1>\n<OpdRghtDest1>300</OpdRghtDest1>\n</Op>\n";
    };
    WriteFile(Dir("cells.ozj"), "<?xml version=\"1.0\" ?>\n<Proj>\n<OpLog>\n" + block1 + open(2, images_[2], 150) +
                                    mean(1, 3, 10) + mean(2, 4, 150) + "</OpLog>\n<OpdLog>\n</OpdLog>\n</Proj>\n");
    // The order is img2 and then img0, not the order of the images, so a run that sorted the list
    // would fail the comparison.
    WriteList("second.txt", {images_[2], images_[0]});
    const Outcome o = Run({"--files", "2=" + Dir("second.txt"), "--values", Dir("v.csv"), "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = CsvRows(ReadFile(Dir("v.csv")));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"pass", "input 1", "input 2", "3 mean of image", "4 mean of image",
                                                 "status"}));
    // The list of the highest operand changes fastest.
    const int expected[4][2] = {{0, 2}, {0, 0}, {1, 2}, {1, 0}};
    // The pairs are indexes into images_ for operands 1 and 2. Pass 1 is {0, 0}: both operands are
    // img0, and both mean columns must hold means_[0]. The means of operands 1 and 2 stand in
    // columns 3 and 4.
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(rows[k + 1].size(), 6u);
        EXPECT_EQ(rows[k + 1][1], images_[expected[k][0]]);
        EXPECT_EQ(rows[k + 1][2], images_[expected[k][1]]);
        EXPECT_EQ(std::strtod(rows[k + 1][3].c_str(), nullptr), means_[expected[k][0]]) << "pass " << k;
        EXPECT_EQ(std::strtod(rows[k + 1][4].c_str(), nullptr), means_[expected[k][1]]) << "pass " << k;
    }
}

// Two processes share the machine and the temporary folder but not the inputs, so their outputs
// cannot clash. Both are started before the first wait.
TEST_F(HeadlessRun, TwoRunsAtOnceOnOneMachine) {
    // Each run writes beside its own images.
    WriteFile(Dir("second.ozj"), Project(images_[1]));
    WriteList("first.txt", {images_[0]});
    WriteList("second.txt", {images_[1], images_[2]});
    auto first = Start({"--files", "1=" + Dir("first.txt")}, "first");
    auto second = std::make_unique<Process>(
        program_, std::vector<std::string>{"--run", Dir("second.ozj"), "--files", "1=" + Dir("second.txt")},
        std::map<std::string, std::string>{{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"TMPDIR", scratch_.Path()}},
        Dir("second.out"), Dir("second.err"));
    for (Process* p : {first.get(), second.get()}) {
        const auto status = p->WaitForExit(120s);
        ASSERT_TRUE(status && WIFEXITED(*status));
        // Both error files are printed whichever run failed, since the cause may lie in the other
        // one.
        EXPECT_EQ(WEXITSTATUS(*status), 0) << ReadFile(Dir("first.err")) << ReadFile(Dir("second.err"));
    }
    // One pass of the first run and two of the second, with two files each.
    EXPECT_EQ(Written().size(), 6u);
}

// The shell lines of the README's section on the command: the indented lines of its first code
// block.
std::string ReadmeExample() {
    // OZO_README is the path of the README, set by the build. Changing that section's heading or
    // its first block changes what the test below runs.
    std::istringstream in(ReadFile(OZO_README));
    std::string script;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // A second-level heading turns the section on or off, so a block under the next heading of
        // that level is not taken.
        if (line.rfind("## ", 0) == 0) inSection = line == "## Running without a window";
        if (!inSection) continue;
        // The four spaces of the code block are cut off. Other lines before the block are passed
        // over; the first one after it, even an empty one, ends the script.
        if (line.rfind("    ", 0) == 0) script += line.substr(4) + "\n";
        else if (!script.empty()) break;
    }
    return script;
}

// Runs the documented commands in bash over a folder laid out as the section describes, so that
// the README cannot drift from the program unnoticed.
TEST_F(HeadlessRun, TheReadmeSectionRunsAsWritten) {
    const std::string script = ReadmeExample();
    ASSERT_NE(script.find("OZO --run cells.ozj"), std::string::npos) << script;
    // The folder the section describes: cells.ozj with operand 1 an input, its images in plate1/.
    ASSERT_EQ(mkdir(Dir("plate1").c_str(), 0700), 0);
    for (int i = 0; i < 3; ++i) WriteImage(Dir("plate1/well" + std::to_string(i) + ".txt"), i + 11);
    WriteFile(Dir("cells.ozj"), Project(Dir("plate1/well0.txt")));
    // The section's commands run in that folder.
    WriteFile(Dir("example.sh"), "cd '" + scratch_.Path() + "'\n" + script);
    // The program's folder goes to the front of PATH, so that the plain "OZO" of the example
    // starts the program under test and not an installed one.
    const std::string bin = fs::path(program_).parent_path().string();
    // With -e the shell stops at the first command that fails and passes on its status; without it
    // a failure in the middle could be covered by a later success.
    Process shell("/bin/bash", {"-e", Dir("example.sh")},
                  {{"PATH", bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")},
                   {"DISPLAY", ""},
                   {"QT_QPA_PLATFORM", ""},
                   {"TMPDIR", scratch_.Path()}},
                  Dir("example.out"), Dir("example.err"));
    ASSERT_TRUE(shell.Started());
    const auto status = shell.WaitForExit(300s);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << ReadFile(Dir("example.err"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(Dir("results/well" + std::to_string(i) + "_i2.tif")));
    EXPECT_EQ(CsvRows(ReadFile(Dir("plate1.csv"))).size(), 4u);
    // The results went to their folder: a list made again of plate1/ lists the images alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir("plate1")), fs::directory_iterator()), 3);
    EXPECT_NE(script.find("--output"), std::string::npos);
}

// Every regular file and link under the scratch folder, by its relative path, but the runs' own
// output; a folder of a run shows as "<name>/".
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Takes a picture of the scratch folder that can be compared before and after a run. The
    // iterator does not enter linked folders, so files behind a link are counted once, under their
    // real place.
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        // Just names in the scratch folder itself are passed over. A file ending in ".out" in a
        // subfolder would be recorded, since a run is not meant to leave one there.
        const bool runLog = name.find('/') == std::string::npos &&
                            (name.size() > 4 && (name.compare(name.size() - 4, 4, ".out") == 0 ||
                                                 name.compare(name.size() - 4, 4, ".err") == 0));
        if (runLog) continue;
        // The link test comes first because the tests for a regular file follow links and would
        // record the target's bytes under the link's name. Pipes fit none of the branches and are
        // left out, which also avoids opening one, as that would block with no writer.
        if (it->is_symlink()) files[name] = "-> " + fs::read_symlink(it->path()).string();
        // A huge sparse input is known by its size.
        else if (it->is_regular_file() && it->file_size() > (1u << 20))
            files[name] = std::to_string(it->file_size()) + " bytes";
        else if (it->is_regular_file()) files[name] = ReadFile(it->path().string());
        else if (name.rfind("ozo-run-", 0) == 0) files[name + "/"] = "";
    }
    return files;
}

// A project of one input and its mean: it saves no file.
std::string MeanProject(const std::string& input) {
    // Keeps the header and the input step, then the mean step, then the text from "</OpLog>" on;
    // the invert step and both saves fall away. The searches include the "<" after the code, so
    // that a code is not matched by a longer one with the same first digits.
    const std::string whole = Project(input);
    const size_t invert = whole.find("<Op>\n<OpCode>5<");
    const size_t mean = whole.find("<Op>\n<OpCode>10<");
    const size_t saves = whole.find("<Op>\n<OpCode>2<");
    const size_t end = whole.find("</OpLog>");
    return whole.substr(0, invert) + whole.substr(mean, saves - mean) + whole.substr(end);
}

// Runs a table of situations, each held against a snapshot of the whole scratch folder. A case
// names the files that may differ afterwards, and the rest must be the same byte for byte, so
// damage to a list, a project, an input or an old table is caught without being looked for.
// Reference files and tables come from two whole runs at the start.
TEST_F(HeadlessRun, LosesNoFileNorRowAndWritesOnlyWhereItMay) {
    const std::string list = "1=" + Dir("list.txt");
    // One whole run: its files and its table are what every case's outcome is held against.
    ASSERT_EQ(Run({"--files", list, "--values", Dir("ref.csv"), "--quiet"}).status, 0);
    const auto reference = Written();
    const std::string table = ReadFile(Dir("ref.csv"));
    // The reference tables live on as strings. The files are removed so that they are not part of
    // the baseline to which each case returns.
    fs::remove(Dir("ref.csv"));
    WriteFile(Dir("means.ozj"), MeanProject(images_[0]));
    ASSERT_EQ(Run({"--files", list, "--values", Dir("ref.csv"), "--quiet"}, "run", {}, "means.ozj").status, 0);
    const std::string meansTable = ReadFile(Dir("ref.csv"));
    fs::remove(Dir("ref.csv"));
    RemoveWritten();
    const auto rows = [](const std::string& text) { return CsvRows(text); };
    ASSERT_EQ(rows(table).size(), 4u);
    ASSERT_EQ(rows(table)[0].back(), "status");
    ASSERT_EQ(rows(table)[1].back(), "ok");

    const std::string v = Dir("v.csv");
    // These names are relative to the scratch folder, as Snapshot gives them, so they can stand in
    // a case's list of changes; Dir turns them into paths where a file is touched.
    const std::string stem0 = "images/img0", stem1 = "images/img1", stem2 = "images/img2";
    const std::vector<std::string> pass0 = {stem0 + "_i2.tif", stem0 + "_m3.txt"};
    const std::vector<std::string> pass1 = {stem1 + "_i2.tif", stem1 + "_m3.txt"};
    const std::vector<std::string> pass2 = {stem2 + "_i2.tif", stem2 + "_m3.txt"};
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Gives the first n lines with a chosen line end. firstLines(table, 2, "\n") is the header and
    // pass 0, which is what the table must hold when a signal arrives during pass 1.
    const auto firstLines = [](const std::string& text, int n, const char* end) {
        std::istringstream in(text);
        std::string out;
        for (std::string line; n-- > 0 && std::getline(in, line);) out += line + end;
        return out;
    };
    // Makes the variable by which the program sends itself a signal at a named point, such as
    // "pass1:2" for SIGINT in pass 1. This replaces timing, so the cases stop at the same place
    // each time.
    const auto hook = [](const std::string& point, int signal) {
        return std::map<std::string, std::string>{{"OZO_TEST_SIGNAL_AT", point + ":" + std::to_string(signal)}};
    };
    // Puts outputs of the reference run back, so that passes look finished without a run being
    // made. The lookup is by bare name, and a name the reference does not hold throws.
    const auto restore = [&](const std::vector<std::string>& names) {
        for (const std::string& n : names) WriteFile(Dir(n), reference.at(fs::path(n).filename().string()));
    };
    // Lives outside the cases because one step opens the table and locks it and another closes it
    // after the run.
    int heldTable = -1;
    // Sets the size without writing the bytes, so a file of 50 GiB takes next to no space on a
    // file system with sparse files.
    const auto sparse = [&](const std::string& name, uintmax_t bytes) {
        WriteFile(Dir(name), "");
        fs::resize_file(Dir(name), bytes);
    };
    const auto noRunFolder = [&] {
        for (const auto& entry : fs::directory_iterator(scratch_.Path()))
            EXPECT_NE(entry.path().filename().string().rfind("ozo-run-", 0), 0u) << entry.path();
    };

    // One situation: what is put in place first, how the program is called, what it must answer
    // and which files may change. The functions capture locals of this test by reference, so the
    // cases cannot outlive it.
    struct Case {
        const char* name;
        std::function<void()> before;  // files, links, lists and tables the run meets
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string project;
        int status;
        const char* says;
        std::vector<std::string> changes;  // all that may differ afterwards; the rest byte for byte
        std::function<void(const Outcome&)> after;
    };
    const std::vector<Case> cases = {
        // The values table.
        {"a rerun answered No keeps the table", [&] { restore(join(pass0, join(pass1, pass2))); WriteFile(v, table); },
         {"--files", list, "--values", v}, {}, "cells.ozj", 3, "stopped: answered No", {}, nullptr},
        {"every pass failed: a row each with its reason",
         [&] { WriteList("bad.txt", {Dir("images/x0.txt"), Dir("images/x1.txt")}); },
         {"--files", "1=" + Dir("bad.txt"), "--values", v}, {}, "cells.ozj", 1, "No such file or directory", {"v.csv"},
         [&](const Outcome&) {
             const auto r = rows(ReadFile(v));
             // A header and two failed passes. No pass got as far as a value, so the header has no
             // column for one and the reason stands in the last field.
             ASSERT_EQ(r.size(), 3u);
             EXPECT_EQ(r[0], (std::vector<std::string>{"pass", "input 1", "status"}));
             for (int k = 0; k < 2; ++k) {
                 EXPECT_EQ(r[k + 1][1], Dir("images/x" + std::to_string(k) + ".txt"));
                 EXPECT_NE(r[k + 1].back().find("No such file or directory"), std::string::npos) << r[k + 1].back();
             }
         }},
        {"--values naming the list", nullptr, {"--files", list, "--values", Dir("list.txt")}, {}, "cells.ozj", 2,
         "names the list", {}, nullptr},
        {"--values naming the project", nullptr, {"--files", list, "--values", Dir("cells.ozj")}, {}, "cells.ozj", 2,
         "names the project", {}, nullptr},
        {"--values naming an input through a linked folder", [&] { fs::create_directory_symlink("images", Dir("imglink")); },
         {"--files", list, "--values", Dir("imglink/img1.txt")}, {}, "cells.ozj", 2, "names the input", {}, nullptr},
        {"--values naming a file a pass saves", nullptr, {"--files", list, "--values", Dir(stem2 + "_m3.txt")}, {},
         "cells.ozj", 2, "a pass saves", {}, nullptr},
        {"a table another run holds",
         [&] {
             WriteFile(v, table);
             // The lock belongs to this open file, so it conflicts with the one the run asks for
             // on its own. It is held until the close in the last function of the case; reading
             // access is enough for it.
             heldTable = open(v.c_str(), O_RDONLY);
             flock(heldTable, LOCK_EX);
         },
         {"--files", list, "--values", v}, {}, "cells.ozj", 2, "in use by another run", {},
         [&](const Outcome&) { close(heldTable); }},
        {"a shard with no pass writes the header", nullptr, {"--files", list, "--shard", "5/8", "--values", v}, {},
         "cells.ozj", 0, "", {"v.csv"},
         [&](const Outcome&) { EXPECT_EQ(ReadFile(v), "pass,input 1,status\n"); }},
        {"a table with CRLF line ends completed by --skip-done",
         [&] {
             restore(join(pass0, pass1));
             // The header and passes 0 and 1 with CRLF ends, matching the files restored above.
             // The run has pass 2 to make, and the finished table must have the plain line ends of
             // the reference throughout.
             WriteFile(v, firstLines(table, 3, "\r\n"));
         },
         {"--files", list, "--values", v, "--skip-done", "--quiet"}, {}, "cells.ozj", 0, "", join({"v.csv"}, pass2),
         [&](const Outcome&) {
             EXPECT_EQ(ReadFile(v), table);
             EXPECT_EQ(Differences(Written(), reference), "");
         }},
        // Clashes on the files themselves.
        {"two inputs through a linked folder write one file",
         [&] {
             fs::create_directory_symlink("images", Dir("imglink"));
             WriteFile(Dir("images/img0.bmp"), "BM");
             // Both entries lead to the same folder and the same stem, img0, though as text the
             // two paths have different folders. The clash is found just when the link is
             // resolved.
             WriteList("l.txt", {images_[0], Dir("imglink/img0.bmp")});
         },
         {"--files", "1=" + Dir("l.txt")}, {}, "cells.ozj", 2, "img0_i2.tif (passes 0 and 1)", {}, nullptr},
        {"a pass saving the input of another",
         [&] {
             WriteImage(Dir(stem0 + "_m3.txt"), 9);
             // The second input bears the very name under which pass 0 saves its mean,
             // img0_m3.txt. The case gives --overwrite, so permission to replace files must not
             // lift this refusal.
             WriteList("l.txt", {images_[0], Dir(stem0 + "_m3.txt")});
         },
         {"--files", "1=" + Dir("l.txt"), "--overwrite"}, {}, "cells.ozj", 2, "(written by pass 0, read by pass 1)", {},
         nullptr},
        {"a link and .. resolved as the system resolves them",
         [&] {
             fs::create_directories(Dir("deep/sub"));
             // "jump" leads to deep/sub, so for the system "jump/.." is deep, and the input is
             // deep/a0.txt. Folding the text of the path would give a0.txt in the scratch folder,
             // which exists too and has another seed.
             fs::create_directory_symlink("deep/sub", Dir("jump"));
             WriteImage(Dir("deep/a0.txt"), 7);
             WriteImage(Dir("a0.txt"), 8);
             WriteList("l.txt", {Dir("jump/../a0.txt")});
         },
         {"--files", "1=" + Dir("l.txt"), "--values", v}, {}, "cells.ozj", 0, "",
         {"v.csv", "deep/a0_i2.tif", "deep/a0_m3.txt"},
         [&](const Outcome&) {
             const auto r = rows(ReadFile(v));
             ASSERT_EQ(r.size(), 2u);
             // Writing an image with seed 7 again is a way to get its mean. The extra file does no
             // harm to the comparison, since this function runs after the second snapshot.
             EXPECT_EQ(std::strtod(r[1][2].c_str(), nullptr), WriteImage(Dir("scratch.txt"), 7));
             fs::remove(Dir("scratch.txt"));
         }},
        // --skip-done completes, never duplicates.
        {"a project saving no file, stopped and completed",
         [&] {
             WriteFile(Dir("means.ozj"), MeanProject(images_[0]));
             // The first run is stopped in pass 1, leaving the header and the row of pass 0. This
             // project saves no file, so the table alone can tell the next run which pass is done.
             ASSERT_EQ(Run({"--files", list, "--values", v, "--quiet"}, "first", hook("pass1", SIGINT), "means.ozj").status,
                       128 + SIGINT);
             ASSERT_EQ(rows(ReadFile(v)).size(), 2u);
         },
         {"--files", list, "--values", v, "--skip-done", "--quiet"}, {}, "means.ozj", 0, "", {"v.csv"},
         [&](const Outcome&) { EXPECT_EQ(ReadFile(v), meansTable); }},
        {"a pass whose file was removed is redone, its row replaced",
         [&] {
             // Pass 1 keeps its text file but lacks its image, while the table still has rows for
             // all three passes. The pass has to be made again and its row must not appear twice.
             restore(join(pass0, join({pass1[1]}, pass2)));
             WriteFile(v, table);
         },
         {"--files", list, "--values", v, "--skip-done", "--quiet"}, {}, "cells.ozj", 0, "", {"v.csv", pass1[0]},
         [&](const Outcome&) {
             EXPECT_EQ(ReadFile(v), table);
             EXPECT_EQ(Differences(Written(), reference), "");
         }},
        // Every ending signal, sent at a chosen point: the pass under way ends, the table keeps the
        // passes made, nothing hidden is left.
        {"SIGHUP in pass 1", nullptr, {"--files", list, "--values", v}, hook("pass1", SIGHUP), "cells.ozj", 128 + SIGHUP,
         "interrupted by SIGHUP", join({"v.csv"}, pass0),
         [&](const Outcome&) { EXPECT_EQ(ReadFile(v), firstLines(table, 2, "\n")); }},
        {"SIGPIPE in pass 1", nullptr, {"--files", list, "--values", v}, hook("pass1", SIGPIPE), "cells.ozj",
         128 + SIGPIPE, "interrupted by SIGPIPE", join({"v.csv"}, pass0),
         [&](const Outcome&) { EXPECT_EQ(ReadFile(v), firstLines(table, 2, "\n")); }},
        {"SIGTERM while the project is read", [&] { WriteFile(v, table); }, {"--files", list, "--values", v},
         hook("project", SIGTERM), "cells.ozj", 128 + SIGTERM, "interrupted by SIGTERM", {}, nullptr},
        {"SIGTERM while a list is read", nullptr, {"--files", list, "--values", v}, hook("list", SIGTERM), "cells.ozj",
         128 + SIGTERM, "interrupted by SIGTERM", {}, nullptr},
        {"the folder of a killed run is removed by the next run",
         [&] {
             // SIGKILL cannot be caught, so the killed run has no chance to remove its temporary
             // folder. The outputs of pass 0 are removed next, or the run of the case would meet
             // existing files.
             ASSERT_EQ(Run({"--files", list}, "killed", hook("pass1", SIGKILL)).status, -SIGKILL);
             RemoveWritten();
         },
         {"--files", list, "--quiet"}, {}, "cells.ozj", 0, "", join(pass0, join(pass1, pass2)),
         [&](const Outcome&) { noRunFolder(); }},
        // Inputs that are no files: refused at once with what they are.
        {"a project that is a pipe", [&] { mkfifo(Dir("pipe.ozj").c_str(), 0600); }, {}, {}, "pipe.ozj", 2,
         "is a named pipe, not a regular file", {}, nullptr},
        {"a project that is a device", nullptr, {"--run", "/dev/zero"}, {}, "", 2, "is a character device", {}, nullptr},
        {"a project over the bound", [&] { sparse("big.ozj", 2ull << 30); },
         {}, {}, "big.ozj", 2, "more than the 1024 MiB a run reads", {}, nullptr},
        {"a list that is a pipe", [&] { mkfifo(Dir("pipe.txt").c_str(), 0600); }, {"--files", "1=" + Dir("pipe.txt")}, {},
         "cells.ozj", 2, "is a named pipe", {}, nullptr},
        {"a listed input that is a pipe or a device",
         [&] {
             mkfifo(Dir("images/pipe.txt").c_str(), 0600);
             // The message looked for is about the last entry, so the pipe before it must not keep
             // the device from being reported.
             WriteList("l.txt", {images_[0], Dir("images/pipe.txt"), "/dev/zero"});
         },
         {"--files", "1=" + Dir("l.txt")}, {}, "cells.ozj", 2, "/dev/zero is a character device, not a regular file", {},
         nullptr},
        // Past many missing names, a folder is read once for the names it holds: a pipe among them is
        // still looked at.
        {"a listed pipe after many missing files of its folder",
         [&] {
             mkfifo(Dir("images/pipe.txt").c_str(), 0600);
             std::vector<std::string> files;
             for (int i = 0; i < 100; ++i) files.push_back(Dir("images/gone" + std::to_string(i) + ".txt"));
             // The pipe comes after a hundred names that do not exist. Missing files alone would
             // end in status 1 after failed passes, so status 2 with the pipe's name shows that it
             // was found beforehand.
             files.push_back(Dir("images/pipe.txt"));
             WriteList("l.txt", files);
         },
         {"--files", "1=" + Dir("l.txt")}, {}, "cells.ozj", 2,
         "/images/pipe.txt is a named pipe, not a regular file", {}, nullptr},
        {"a huge text image of zero bytes", [&] { sparse("images/zero.txt", 50ull << 30); },
         {"--files", "1=" + Dir("one-zero.txt")}, {}, "cells.ozj", 1, "Contents of the TXT file cannot be read", {},
         nullptr},
    };
    // Written before the baseline is taken, so it is there for each case; the huge file it names
    // exists just during its own case.
    WriteList("one-zero.txt", {Dir("images/zero.txt")});
    // Each case starts from the fixture's files alone: pipes, links and folders of the last one go.
    const auto Reset = [&](const std::map<std::string, std::string>& files) {
        // Clears the scratch folder and then images/ of what the given set does not name, and
        // writes the named files again with their bytes. The images folder itself is kept although
        // the set lists files alone. Removing a link removes the link and leaves its target.
        for (const char* folder : {"", "images/"})
            for (const auto& entry : fs::directory_iterator(Dir(folder))) {
                const std::string name = folder + entry.path().filename().string();
                if (name != "images" && !files.count(name)) fs::remove_all(entry.path());
            }
        for (const auto& [name, bytes] : files) WriteFile(Dir(name), bytes);
    };
    const auto baseline = Snapshot(scratch_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(baseline);
        if (c.before) c.before();
        // The snapshot is taken after the case's own preparation, so that what the preparation
        // made counts as present before the run and must survive it.
        const auto before = Snapshot(scratch_.Path());
        const Outcome o = Run(c.args, "case", c.env, c.project);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        auto after = Snapshot(scratch_.Path());
        auto expected = before;
        // Folders of runs: a killed run's is removed by the next; none may stay after a run (below).
        std::erase_if(expected, [](const auto& f) { return f.first.rfind("ozo-run-", 0) == 0; });
        std::erase_if(after, [](const auto& f) { return f.first.rfind("ozo-run-", 0) == 0; });
        // A named file is taken out of both sides, so this says that it may change, not that it
        // has to. What it must hold is checked by the case's last function.
        for (const std::string& name : c.changes) {
            after.erase(name);
            expected.erase(name);
        }
        EXPECT_EQ(Differences(after, expected), "") << o.err;
        // Comes after the comparison, so these functions are free to write or remove files of
        // their own.
        if (c.after) c.after(o);
        if (o.status != -SIGKILL) noRunFolder();
    }
    Reset(baseline);
}

// A 1 x 1 8-bit TIFF carrying a private tag the TIFF library does not know, which it warns of.
std::string TiffWithUnknownTag() {
    // The header of a little-endian TIFF with the first directory at offset 8. The lengths are
    // given because the strings hold NUL bytes, at which a plain conversion would end.
    std::string b = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
    auto u16 = [&](int v) { b += char(v & 0xFF), b += char((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(int(v & 0xFFFF)), u16(int(v >> 16)); };
    const int entries = 9;
    // The pixel follows the directory: 8 bytes of header, 2 for the count, 9 entries of 12 and 4
    // for the next directory's offset make 122.
    const uint32_t pixel = 8 + 2 + entries * 12 + 4;
    u16(entries);
    // Each row is tag, type and value, in rising order of tag as the format wants them. Type 3 is
    // a 16-bit value and type 4 a 32-bit one. Tag 273, the place of the pixel data, has 0 here
    // because its value is filled in below.
    const int tags[entries][3] = {{256, 3, 1}, {257, 3, 1},         {258, 3, 8},          {259, 3, 1},    {262, 3, 1},
                                  {273, 4, 0}, {278, 3, 1},         {279, 4, 1},          {65000, 3, 7}};
    for (const auto& t : tags) {
        u16(t[0]), u16(t[1]), u32(1);
        // An entry's value field is four bytes wide, so a 16-bit value is followed by two zero
        // bytes to keep the entries at 12 bytes.
        if (t[1] == 3) u16(t[2]), u16(0);
        else u32(t[0] == 273 ? pixel : uint32_t(t[2]));
    }
    // An offset of 0 says that no further directory follows.
    u32(0);
    b += char(200);
    return b;
}

// Checks the wording of messages and where they go: help and version on the standard output, the
// rest on the standard error with the program's prefix. Some cases also name a text that must not
// appear.
TEST_F(HeadlessRun, SaysWhatWentWrongInItsOwnWords) {
    // Inputs of their own, which the saves of these passes do not count among the written files.
    ASSERT_EQ(mkdir(Dir("extra").c_str(), 0700), 0);
    WriteFile(Dir("extra/bad.bmp"), "BM");
    // The link points to its own name in its own folder, so following it does not come to an end.
    fs::create_symlink("loop.txt", Dir("extra/loop.txt"));
    // Two cases read this image. Their outputs land beside it in extra/, which RemoveWritten does
    // not touch, so both pass --overwrite to avoid the question about existing files.
    WriteFile(Dir("extra/warned.tif"), TiffWithUnknownTag());
    // Writes a list and returns the argument that names it. It runs while the table of cases is
    // built, so the lists are all there before the first case starts.
    const auto list = [&](const std::string& name, const std::vector<std::string>& files) {
        WriteList(name, files);
        return "1=" + Dir(name);
    };
    // The length 2 is needed to get the NUL into the string: the second line is the path of
    // img1.txt, a NUL byte and an "x".
    WriteFile(Dir("nul.txt"), images_[0] + "\n" + images_[1] + std::string("\0x", 2) + "\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;  // with --run of the project first unless alone
        bool alone;
        int status;
        std::string says;       // on the standard error (the standard output for help and version)
        std::string saysNot;
    };
    const std::vector<Case> cases = {
        {"a BMP header that cannot be read", {"--files", list("l1.txt", {Dir("extra/bad.bmp")})}, false, 1,
         "Could not read BMP file header", "Could read"},
        {"a missing input, with the system's reason", {"--files", list("l2.txt", {Dir("images/gone.txt")})}, false, 1,
         Dir("images/gone.txt") + ": No such file or directory", ""},
        {"one space after the pass's files", {"--files", list("l3.txt", {Dir("images/gone.txt")})}, false, 1,
         Dir("images/gone.txt") + "): ", "):  "},
        {"a mistyped input folder", {"--files", list("l4.txt", {Dir("imgs/img0.txt")})}, false, 2,
         "the input folder " + Dir("imgs") + " does not exist", "cannot write into the output folder"},
        {"a loop of links", {"--files", list("l5.txt", {Dir("extra/loop.txt")})}, false, 1,
         "a loop of symbolic links", ""},
        {"a repeated --shard", {"--shard", "0/2", "--shard", "1/2"}, false, 2, "--shard is given twice", ""},
        {"a repeated --values", {"--values", Dir("a.csv"), "--values", Dir("b.csv")}, false, 2,
         "--values is given twice", ""},
        {"a NUL in a list line", {"--files", "1=" + Dir("nul.txt")}, false, 2, "has a NUL byte in line 2", ""},
        {"a TIFF warning, prefixed", {"--files", list("l6.txt", {Dir("extra/warned.tif")}), "--overwrite"}, false, 0,
         "OZO: TIFFReadDirectory: Unknown field with tag 65000", "\nTIFFReadDirectory"},
        {"no TIFF warning under --quiet", {"--files", list("l6.txt", {Dir("extra/warned.tif")}), "--quiet", "--overwrite"},
         false, 0, "", "Unknown field"},
        {"a pass stopped by a No", {"--files", list("l7.txt", {images_[0]})}, false, 3, "stopped: answered No", " left"},
        {"-h without a display", {"-h"}, true, 0, "Usage: OZO", ""},
        {"--help without a display", {"--help"}, true, 0, "Usage: OZO", ""},
        {"--version without a display", {"--version"}, true, 0, "OZO ", ""},
        {"an option without --run", {Dir("cells.ozj"), "--files", "1=" + Dir("list.txt")}, true, 2,
         "OZO: --files is an option of a run: OZO --run project.ozj [options]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stopped pass meets the file an earlier case left.
        if (std::string(c.name) != "a pass stopped by a No") RemoveWritten();
        else ASSERT_EQ(Run({"--files", "1=" + Dir("l7.txt"), "--quiet"}).status, 0);
        const Outcome o = Run(c.args, "words", {}, c.alone ? "" : "cells.ozj");
        const std::string out = ReadFile(Dir("words.out"));
        EXPECT_EQ(o.status, c.status) << o.err;
        // Help and version succeed and speak on the standard output; a refused command line, even
        // one without --run, speaks on the standard error.
        const std::string& said = c.alone && c.status == 0 ? out : o.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        if (!c.saysNot.empty()) {
            // The line break put in front lets a text that starts with one, such as
            // "\nTIFFReadDirectory", match on the first line too.
            EXPECT_EQ(("\n" + o.err).find(c.saysNot), std::string::npos) << o.err;
        }
        // Every line the run writes is its own.
        std::istringstream lines(o.err);
        for (std::string line; std::getline(lines, line);) {
            // Lines that start with a space continue the one above and need no prefix. A library's
            // message printed as it came would fail here.
            if (!line.empty() && line[0] != ' ') {
                EXPECT_EQ(line.rfind("OZO: ", 0), 0u) << line;
            }
        }
        if (c.alone && c.status == 2) {
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }
    }
}

// Tests the parser without starting the program: which command lines are taken, the words for
// those that are not, the values that land in the options, and which command lines count as a run
// at all.
TEST(RunOptions, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{"--run", "p.ozj"}, true, ""},
        {{"--run=p.ozj", "--files", "2=l.txt", "--shard=1/3", "--values", "v.csv", "--quiet", "--skip-done",
          "--stop-on-error", "--overwrite"},
         true, ""},
        {{"--files", "1=l.txt"}, false, "--files is an option of a run"},
        {{}, false, "--run needs a project file"},
        {{"-h"}, true, ""},
        {{"--version"}, true, ""},
        {{"--run", "p.ozj", "--shard", "0/2", "--shard", "1/2"}, false, "--shard is given twice"},
        {{"--run", "p.ozj", "--values", "a.csv", "--values=b.csv"}, false, "--values is given twice"},
        {{"--run", "p.ozj", "--output", "a", "--output", "b"}, false, "--output is given twice"},
        {{"--run", "p.ozj", "--threads", "2", "--threads", "2"}, false, "--threads is given twice"},
        {{"--run", "p.ozj", "--threads", "0"}, false, "--threads wants a count"},
        {{"--run", "p.ozj", "--output="}, false, "--output needs a folder"},
        {{"--run", "p.ozj", "--files", "0=l.txt"}, false, "--files wants N=LIST"},
        {{"--run", "p.ozj", "--files", "1="}, false, "--files wants N=LIST"},
        {{"--run", "p.ozj", "--files", "1=a", "--files", "1=b"}, false, "two lists"},
        {{"--run", "p.ozj", "--shard", "2/2"}, false, "K must be below N"},
        {{"--run", "p.ozj", "--shard", "0/0"}, false, "--shard wants K/N"},
        {{"--run", "p.ozj", "--shard", "-1/2"}, false, "--shard wants K/N"},
        {{"--run", "p.ozj", "--values"}, false, "--values needs a value"},
        {{"--run", "p.ozj", "-platform", "xcb"}, false, "unknown argument"},
    };
    for (const Case& c : cases) {
        // New options for each command line, so that an option "given twice" comes from that line
        // and not from the one before.
        OZO_RunOptions options;
        std::string error;
        EXPECT_EQ(ParseRunOptions(c.args, options, error), c.ok) << c.error << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    OZO_RunOptions options;
    std::string error;
    // Mixes the spellings "--name value" and "--name=value", which must fill the same fields.
    ASSERT_TRUE(ParseRunOptions({"--run=p.ozj", "--files", "2=l.txt", "--shard=1/3", "--output", "out", "--threads=3"},
                                options, error));
    EXPECT_EQ(options.project, "p.ozj");
    EXPECT_EQ(options.outputFolder, "out");
    EXPECT_EQ(options.threads, 3);
    EXPECT_EQ(options.lists.at(2), "l.txt");
    EXPECT_EQ(options.shard, 1);
    EXPECT_EQ(options.shards, 3);
    // main chooses the run by the spellings the parser takes.
    // Every long option goes to the command, which refuses what it does not know; Qt's own options
    // and project files open the window.
    for (const std::vector<std::string>& run :
         {std::vector<std::string>{"--run", "p.ozj"}, {"--run=p.ozj"}, {"--help"}, {"-h"}, {"--version"}, {"--runner"},
          {"p.ozj", "--files", "1=l.txt"}})
        EXPECT_TRUE(IsRunCommandLine(run)) << run.front();
    // The last entry is a start without arguments, which opens the window. Its size is printed on
    // failure because an empty vector has no first element to show.
    for (const std::vector<std::string>& window :
         {std::vector<std::string>{"p.ozj"}, {"-platform", "xcb", "p.ozj"}, {}})
        EXPECT_FALSE(IsRunCommandLine(window)) << window.size();
}

// For a number of totals and shard counts, the passes of the shards put together must be 0 to
// total - 1, with none missing and none made twice. The totals below 8 include cases where some
// shards get nothing.
TEST(RunOptions, ShardsCoverEveryPassOnce) {
    for (uint64_t total : {0u, 1u, 7u, 40u}) {
        for (int n : {1, 3, 8}) {
            std::vector<int64_t> all;
            for (int k = 0; k < n; ++k)
                for (int64_t p : ShardPasses(total, k, n)) all.push_back(p);
            // The shards' passes arrive interleaved: 7 passes over 3 shards give 0 3 6, then 1 4,
            // then 2 5.
            std::sort(all.begin(), all.end());
            std::vector<int64_t> expected(total);
            for (uint64_t p = 0; p < total; ++p) expected[p] = int64_t(p);
            EXPECT_EQ(all, expected) << total << " passes, " << n << " shards";
        }
    }
    // Shard 1 of 4 starts at 1 and goes on in steps of 4; the next would be 13, which is past the
    // last pass, 9.
    EXPECT_EQ(ShardPasses(10, 1, 4), (std::vector<int64_t>{1, 5, 9}));
    // A comma or a quote makes the field quoted, with the quotes inside doubled. Semicolons,
    // spaces and equals signs need no quoting, so the value of a colour mean stays as it is.
    EXPECT_EQ(CsvField("a,b \"c\""), "\"a,b \"\"c\"\"\"");
    EXPECT_EQ(CsvField("R=1; G=2; B=3"), "R=1; G=2; B=3");
}

}  // namespace
