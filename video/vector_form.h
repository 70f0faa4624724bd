// The vector units the frame functions can use, and the one they use: the
// widest the processor has, chosen once at start, or the one that the
// environment variable PLASMA_VECTOR_FORM names (plain, simd128, sse2, avx2
// or avx512), so that every form can be run, tested and timed on a machine that
// has it. A name the processor cannot run gives the widest form below it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace video {

// In order of width. kSimd128 is WebAssembly's 128-bit SIMD (the web build,
// -msimd128), which x86 never runs, as WebAssembly runs none of the x86 forms.
enum class VectorForm : std::uint8_t { kPlain, kSimd128, kSse2, kAvx2, kAvx512 };

inline constexpr VectorForm kAllForms[] = {VectorForm::kPlain, VectorForm::kSimd128, VectorForm::kSse2,
                                           VectorForm::kAvx2, VectorForm::kAvx512};

// "plain", "simd128", "sse2", "avx2", "avx512".
std::string_view FormName(VectorForm form);
std::optional<VectorForm> FormNamed(std::string_view name);

// Whether this build has the form: the x86 ones in an x86-64 build,
// simd128 in a WebAssembly build with its SIMD, plain in every build.
bool FormBuilt(VectorForm form);

// Whether this build and this processor can run the form (AVX-512: the
// foundation and the byte-and-word instructions).
bool FormSupported(VectorForm form);

// The widest supported form no wider than `limit`.
VectorForm WidestSupported(VectorForm limit = VectorForm::kAvx512);

// The form for a request: the widest supported one no wider than the form
// `request` names; an empty or unknown request asks for the widest. `note`,
// if given, receives a sentence on a request that could not be followed,
// naming only the forms this build has.
VectorForm FormFor(std::string_view request, std::string* note = nullptr);

// FormFor(PLASMA_VECTOR_FORM), worked out at the first call and then fixed.
VectorForm ChosenForm();
// The note of FormFor on PLASMA_VECTOR_FORM: empty where it was followed.
const std::string& ChosenFormNote();

// The widest of a program's forms (`has`, a set of them) that is no wider
// than `chosen`; a program without forms of its own uses kPlain.
VectorForm ProgramForm(VectorForm chosen, std::initializer_list<VectorForm> has);

// One line for --verbose: the form a program with forms `has` draws with.
std::string FormLine(std::initializer_list<VectorForm> has);

}  // namespace video
