/*
 * Decides which vector form the frame functions draw with. A request from the environment is
 * matched to a name, lowered to something this build and processor can run, and kept with its note
 * for the rest of the run. Each program then narrows that choice to the forms it has. The
 * comparisons and the downward search rely on the numeric order of VectorForm, with kPlain as 0.
 */
#include "video/vector_form.h"

#include <cstdlib>
#include <string>

namespace video {

std::string_view FormName(VectorForm form) {
  switch (form) {
    case VectorForm::kPlain: return "plain";
    case VectorForm::kSimd128: return "simd128";
    case VectorForm::kSse2: return "sse2";
    case VectorForm::kAvx2: return "avx2";
    case VectorForm::kAvx512: return "avx512";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "plain";
}

// The match is exact and case-sensitive: "AVX2" or an empty name gives nullopt.
std::optional<VectorForm> FormNamed(std::string_view name) {
  for (VectorForm form : kAllForms) {
    if (FormName(form) == name) return form;
  }
  return std::nullopt;
}

bool FormBuilt(VectorForm form) {
  switch (form) {
    case VectorForm::kPlain: return true;
#if defined(__wasm_simd128__)
    case VectorForm::kSimd128: return true;
#else
    case VectorForm::kSimd128: return false;
#endif
    case VectorForm::kSse2:
    case VectorForm::kAvx2:
    case VectorForm::kAvx512:
#if defined(__x86_64__) && defined(__GNUC__)
      return true;
#else
      return false;
#endif
  }
  return false;
}

bool FormSupported(VectorForm form) {
  switch (form) {
    case VectorForm::kPlain: return true;
#if defined(__wasm_simd128__)
    case VectorForm::kSimd128: return true;  // the build's own instructions
#else
    case VectorForm::kSimd128: return false;
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    case VectorForm::kSse2: return true;  // part of x86-64 itself
    case VectorForm::kAvx2: return __builtin_cpu_supports("avx2");
    // Both features are required, since a processor may have the foundation without the
    // byte-and-word instructions.
    case VectorForm::kAvx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    default: return false;
#endif
  }
  return false;
}

VectorForm WidestSupported(VectorForm limit) {
  // Stops before 0 because plain needs no test. With limit kAvx512 on a processor that has only
  // AVX2, 4 fails and 3 is returned.
  for (int f = static_cast<int>(limit); f > 0; --f) {
    if (FormSupported(static_cast<VectorForm>(f))) return static_cast<VectorForm>(f);
  }
  return VectorForm::kPlain;
}

// Writes to note only when the request is not followed, so a caller that reads an empty note as
// success must pass in an empty string.
VectorForm FormFor(std::string_view request, std::string* note) {
  if (request.empty()) return WidestSupported();
  const std::optional<VectorForm> asked = FormNamed(request);
  if (!asked) {
    if (note) {
      std::string built;
      for (VectorForm form : kAllForms) {
        if (FormBuilt(form)) built += (built.empty() ? "" : ", ") + std::string(FormName(form));
      }
      *note = "PLASMA_VECTOR_FORM='" + std::string(request) + "' is none of " + built;
    }
    return WidestSupported();
  }
  const VectorForm form = WidestSupported(*asked);
  if (form != *asked && note) {
    *note = FormBuilt(*asked) ? "this processor cannot run the " + std::string(request) + " form"
                              : "this build has no " + std::string(request) + " form";
  }
  return form;
}

namespace {

struct Choice {
  VectorForm form;
  std::string note;
};

const Choice& TheChoice() {
  // Initialised once, even if several threads arrive together; later changes to the environment
  // have no effect.
  static const Choice choice = [] {
    const char* request = std::getenv("PLASMA_VECTOR_FORM");
    Choice c{};
    // getenv returns null for an unset variable, which cannot be made into a string_view, so it
    // becomes an empty request.
    c.form = FormFor(request ? request : "", &c.note);
    return c;
  }();
  return choice;
}

}  // namespace

VectorForm ChosenForm() { return TheChoice().form; }

const std::string& ChosenFormNote() { return TheChoice().note; }

// The order of has does not matter. With chosen kAvx512 and has {kPlain, kAvx2} the result is
// kAvx2; with chosen kSse2 it is kPlain.
VectorForm ProgramForm(VectorForm chosen, std::initializer_list<VectorForm> has) {
  VectorForm best = VectorForm::kPlain;
  for (VectorForm form : has) {
    if (form <= chosen && form > best) best = form;
  }
  return best;
}

}  // namespace video

namespace video {

std::string FormLine(std::initializer_list<VectorForm> has) {
  std::string line = "frame function: " + std::string(FormName(ProgramForm(ChosenForm(), has))) + " form (of plain";
  for (VectorForm form : has) {
    // Plain is already in the opening text, so it is skipped here to avoid listing it twice.
    if (form != VectorForm::kPlain) line += ", " + std::string(FormName(form));
  }
  return line + "; PLASMA_VECTOR_FORM=NAME chooses)";
}

}  // namespace video
