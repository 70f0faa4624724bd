/*
 * Checks how a vector form is named, supported and chosen. The expected results come from tables,
 * from the processor flags in /proc/cpuinfo and from the preprocessor's view of the build. The
 * comparisons with EXPECT_LT and EXPECT_LE rest on the order of the VectorForm values, so moving
 * an enumerator can change what these tests demand.
 */
#include "video/vector_form.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace video {
namespace {

TEST(VectorForm, NamesAndTheirForms) {
  struct Case {
    const char* name;
    std::optional<VectorForm> form;
  };
  // Matching is exact: another case, a shortened name or a trailing space gives no form.
  const Case cases[] = {
      {"plain", VectorForm::kPlain},   {"sse2", VectorForm::kSse2}, {"avx2", VectorForm::kAvx2},
      {"avx512", VectorForm::kAvx512}, {"AVX2", std::nullopt},      {"", std::nullopt},
      {"avx", std::nullopt},           {"avx512 ", std::nullopt},   {"simd128", VectorForm::kSimd128},
      {"wasm", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormNamed(c.name), c.form) << "'" << c.name << "'";
    // A name that is recognised must also come back unchanged from FormName, which the last test
    // relies on when it builds requests.
    if (c.form) {
      EXPECT_EQ(FormName(*c.form), c.name);
    }
  }
}

TEST(VectorForm, AProgramUsesItsWidestFormUpToTheChosenOne) {
  using enum VectorForm;
  struct Case {
    VectorForm chosen;
    std::initializer_list<VectorForm> has;
    VectorForm want;
  };
  // A missing form leads downwards only: with kAvx2 chosen and only kSse2 and kAvx512 present, the
  // answer is kSse2. kPlain is the answer when nothing listed fits, so the lists need not name it.
  const Case cases[] = {
      {kAvx512, {kSse2, kAvx2, kAvx512}, kAvx512},
      {kAvx512, {kAvx2}, kAvx2},
      {kAvx2, {kSse2, kAvx2, kAvx512}, kAvx2},
      {kAvx2, {kSse2, kAvx512}, kSse2},
      {kSse2, {kAvx2}, kPlain},
      {kPlain, {kSse2, kAvx2, kAvx512}, kPlain},
      {kAvx512, {}, kPlain},
      {kSse2, {kSimd128}, kSimd128},
      {kSimd128, {kSimd128, kSse2}, kSimd128},
      {kPlain, {kSimd128}, kPlain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramForm(c.chosen, c.has), c.want) << FormName(c.chosen) << " of " << c.has.size();
  }
}

// The processor's flags as the kernel lists them.
std::set<std::string> CpuFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // Only a line that begins with "flags" counts, and the first one found is returned, so one
    // processor's entry stands for them all.
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string w; words >> w;) flags.insert(w);
    return flags;
  }
  // An unreadable file or one with no flags line gives an empty set, on which the x86-64 test
  // skips itself.
  return {};
}

TEST(VectorForm, SupportedFormsAreThoseTheProcessorLists) {
#if defined(__x86_64__) && defined(__GNUC__)
  const std::set<std::string> flags = CpuFlags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
  EXPECT_TRUE(FormSupported(VectorForm::kPlain));
  EXPECT_TRUE(FormSupported(VectorForm::kSse2));
  EXPECT_FALSE(FormSupported(VectorForm::kSimd128));
  EXPECT_EQ(FormSupported(VectorForm::kAvx2), flags.contains("avx2"));
  // Both flags are needed, as the kernel lists the byte-and-word instructions separately from the
  // AVX-512 foundation.
  EXPECT_EQ(FormSupported(VectorForm::kAvx512), flags.contains("avx512f") && flags.contains("avx512bw"));
#else
  EXPECT_TRUE(FormSupported(VectorForm::kPlain));
  EXPECT_FALSE(FormSupported(VectorForm::kSse2));
#endif
#if defined(__wasm_simd128__)
  EXPECT_TRUE(FormSupported(VectorForm::kSimd128));
#endif
}

// The forms this build has, as a note names them.
#if defined(__x86_64__) && defined(__GNUC__)
constexpr const char* kBuiltForms = "plain, sse2, avx2, avx512";
#elif defined(__wasm_simd128__)
constexpr const char* kBuiltForms = "plain, simd128";
#else
constexpr const char* kBuiltForms = "plain";
#endif

TEST(VectorForm, ARequestIsFollowedWhereTheProcessorCanAndSaysWhyWhereNot) {
  for (VectorForm form : kAllForms) {
    std::string note;
    const VectorForm got = FormFor(FormName(form), &note);
    if (FormSupported(form)) {
      EXPECT_EQ(got, form);
      EXPECT_EQ(note, "");
    } else {
      EXPECT_LT(got, form);
      EXPECT_TRUE(FormSupported(got));
      // The reason depends on the build first: on x86-64, simd128 is reported as not in this
      // build, while avx512 on a processor without it is reported as something the processor
      // cannot run.
      EXPECT_EQ(note, (FormBuilt(form) ? "this processor cannot run the " : "this build has no ") +
                          std::string(FormName(form)) + " form");
    }
  }
  std::string note;
  // An empty name is no request, so the widest form is taken without a note.
  EXPECT_EQ(FormFor("", &note), WidestSupported());
  EXPECT_EQ(note, "");
  EXPECT_EQ(FormFor("neon", &note), WidestSupported());
  // The list must match the note to the letter, order and separators included.
  EXPECT_EQ(note, "PLASMA_VECTOR_FORM='neon' is none of " + std::string(kBuiltForms));
#if defined(__x86_64__) && defined(__GNUC__)
  // A form of another build: said to be none of this one's.
  EXPECT_EQ(FormFor("simd128", &note), VectorForm::kPlain);
  // The note still held the text about neon, so equality also shows that FormFor replaces it
  // rather than appending.
  EXPECT_EQ(note, "this build has no simd128 form");
#endif
  // The widest: no supported form is wider.
  for (VectorForm form : kAllForms) {
    if (FormSupported(form)) {
      EXPECT_LE(form, WidestSupported());
    }
  }
}

}  // namespace
}  // namespace video
