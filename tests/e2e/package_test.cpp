// The Debian package that `make package` builds, unpacked into a scratch
// root (never installed into this machine): its files validate, its
// copyright names what is compiled in, and its program runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string package_path() {
  for (const auto& entry : fs::directory_iterator(AUDIMARK_PACKAGE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("audimark_", 0) == 0 && entry.path().extension() == ".deb") return entry.path().string();
  }
  return {};
}

// Each test gets a fresh fixture, so it unpacks the package into a root of its own and can't see
// what another test left there. TearDown runs even after a failed assertion in SetUp; root_ may
// then still be empty, and removing a path that doesn't exist does nothing.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    deb_ = package_path();
    ASSERT_FALSE(deb_.empty()) << "no audimark_*.deb in " AUDIMARK_PACKAGE_DIR " (make package builds it)";
    root_ = make_temp_dir("audimark-e2e-root");
    // Starts at -1 so that a status never written can't pass for success.
    int status = -1;
    // Extracts the file tree only: no maintainer script runs and no dependency is installed.
    run({"dpkg-deb", "-x", deb_, root_}, {{"PATH", std::getenv("PATH")}}, &status);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string deb_, root_;
};

TEST_F(Package, HoldsTheProgramMenuEntryIconsAndMetadataThatValidate) {
  for (const char* file : {"usr/bin/audimark", "usr/share/applications/org.audimark.audimark.desktop",
                           "usr/share/metainfo/org.audimark.audimark.metainfo.xml",
                           "usr/share/icons/hicolor/scalable/apps/audimark.svg",
                           "usr/share/icons/hicolor/48x48/apps/audimark.png",
                           "usr/share/icons/hicolor/256x256/apps/audimark.png", "usr/share/doc/audimark/copyright"})
    EXPECT_TRUE(fs::exists(root_ + "/" + file)) << file;
  const std::map<std::string, std::string> env{{"PATH", std::getenv("PATH")}};
  int status = -1;
  const std::string desktop =
      run({"desktop-file-validate", root_ + "/usr/share/applications/org.audimark.audimark.desktop"}, env, &status);
  EXPECT_EQ(status, 0) << desktop;
  // Hints and warnings leave the validator's exit status at 0, so the output is checked as well.
  EXPECT_EQ(desktop, "") << "not even a hint";
  // Without --no-net the result would depend on the network, as the links in the metadata would be
  // tried.
  const std::string metainfo =
      run({"appstreamcli", "validate", "--no-net", root_ + "/usr/share/metainfo/org.audimark.audimark.metainfo.xml"},
          env, &status);
  EXPECT_EQ(status, 0) << metainfo;

  const std::string depends = run({"dpkg-deb", "-f", deb_, "Depends"}, env);
  EXPECT_NE(depends.find("libsdl2-2.0-0"), std::string::npos) << "computed from the binary: " << depends;
  const std::string copyright = read_file(root_ + "/usr/share/doc/audimark/copyright");
  for (const char* named : {"License: MIT", "Dear ImGui", "DejaVu", "License: Bitstream-Vera", "Bitstream, Inc."})
    EXPECT_NE(copyright.find(named), std::string::npos) << named;
}

// Debian's own checks, where lintian is installed: not one error or warning.
TEST_F(Package, LintianFindsNothingToReport) {
  // HOME is the scratch root, so a developer's own lintian settings there don't change the result.
  const std::map<std::string, std::string> env{{"PATH", std::getenv("PATH")}, {"HOME", root_}};
  int status = -1;
  if (run({"sh", "-c", "command -v lintian"}, env, &status).empty()) GTEST_SKIP() << "lintian is not installed";
  const std::string report = run({"lintian", "--fail-on", "error,warning", deb_}, env, &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "") << "not even an informational tag by default";
  for (const char* file : {"usr/share/man/man1/audimark.1.gz", "usr/share/doc/audimark/changelog.gz"})
    EXPECT_TRUE(fs::exists(root_ + "/" + file)) << file;
}

// The libraries come from this machine, since unpacking installs none. The App goes out of scope
// before TearDown deletes its binary.
TEST_F(Package, TheUnpackedProgramStartsAndClosesWithStatusZero) {
  Launch launch;
  launch.argv = {root_ + "/usr/bin/audimark"};
  App app(launch);
  ASSERT_TRUE(app.window()) << app.standard_error();
  EXPECT_EQ(app.title(), "Audimark by Brightfern & Quillmoor");
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

}  // namespace
}  // namespace e2e
