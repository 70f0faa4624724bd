// The vector form of each program's frame function: named by -v, forced by
// PLASMA_VECTOR_FORM, and a name it cannot follow said in any case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/programs.h"
#include "tests/support/run_program.h"

namespace {

using testing_support::ProgramEntry;

// PLASMA_VECTOR_FORM for the runs of one test.
class VectorFormVariable {
 public:
  // The last argument, 1, overwrites a value that the test run was itself started with.
  explicit VectorFormVariable(const char* value) { setenv("PLASMA_VECTOR_FORM", value, 1); }
  // Removes the variable rather than putting an earlier value back, so later tests in this process
  // run without it.
  ~VectorFormVariable() { unsetenv("PLASMA_VECTOR_FORM"); }
};

// True only if a whole line equals `line`; a longer line that merely contains it does not count.
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : testing_support::Lines(text)) {
    if (l == line) return true;
  }
  return false;
}

struct Case {
  // A reference, so the entry has to outlive the case that names it.
  const ProgramEntry& program;
  const char* plain_line;  // -v with PLASMA_VECTOR_FORM=plain
};

// `i` is not checked and must be 0 to 3. The order matters: plasma-palette, which has no vector
// forms, stays last so that a loop over 0 to 2 leaves it out.
const Case& CaseOf(int i) {
  static const Case cases[] = {
      {testing_support::PlasmaArray(),
       "plasma-array: frame function: plain form (of plain, avx2, avx512; PLASMA_VECTOR_FORM=NAME chooses)"},
      {testing_support::PlasmaFixed(),
       "plasma-fixed: frame function: plain form (of plain, sse2, avx2, avx512; PLASMA_VECTOR_FORM=NAME chooses)"},
      {testing_support::PlasmaTricks(),
       "plasma-tricks: frame function: plain form (of plain, sse2, avx2, avx512; PLASMA_VECTOR_FORM=NAME chooses)"},
      {testing_support::PlasmaPalette(),
       "plasma-palette: frame function: its x86-64 steps, pixel by pixel (the chain leaves nothing to a vector "
       "unit)"},
  };
  return cases[i];
}

TEST(ProgramVectorForm, VerboseNamesTheFormThatTheVariableForces) {
  const VectorFormVariable plain("plain");
  for (int i = 0; i < 4; ++i) {
    const Case& c = CaseOf(i);
    const auto verbose = testing_support::Run(c.program.binary, {"--display=none", "--frames", "2", "-v"});
    EXPECT_EQ(verbose.exit_code, 0) << c.program.name;
    EXPECT_TRUE(HasLine(verbose.err, c.plain_line)) << c.program.name << ":\n" << verbose.err;
    // The variable is still "plain" here, so a valid name alone, without -v, must print nothing
    // about the frame function.
    const auto quiet = testing_support::Run(c.program.binary, {"--display=none", "--frames", "2"});
    EXPECT_EQ(quiet.err.find("frame function"), std::string::npos) << c.program.name << ":\n" << quiet.err;
  }
}

TEST(ProgramVectorForm, ANameThatIsNoFormIsSaidAndTheProgramRuns) {
  const VectorFormVariable bogus("avx1024");
  for (int i = 0; i < 3; ++i) {  // the programs with vector forms
    const Case& c = CaseOf(i);
    const auto run = testing_support::Run(c.program.binary, {"--display=none", "--frames", "2"});
    EXPECT_EQ(run.exit_code, 0) << c.program.name;
    // The same four names are expected from each program, even from plasma-array, whose -v line
    // offers no sse2.
    EXPECT_TRUE(
        HasLine(run.err, c.program.name + ": PLASMA_VECTOR_FORM='avx1024' is none of plain, sse2, avx2, avx512"))
        << c.program.name << ":\n"
        << run.err;
  }
}

}  // namespace
