// Linked into the vorndb program only. Its commands reach no Unicode or digest library code on their usual
// paths, yet loading and relocating those libraries at start cost more than the rest of a short command.
// So the program defines the library entry points it uses itself: each jumps through a slot that is
// filled, on its first call, from the library opened then. The desktop program and the tests link them
// directly.
#include <openssl/opensslv.h>
#include <unicode/uvernum.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#if !defined(__x86_64__) || !defined(__ELF__)
#error "DeferredLibraries.cpp is for x86-64 ELF; CMake links the libraries directly elsewhere"
#endif

static_assert(U_ICU_VERSION_MAJOR_NUM >= 10 && U_ICU_VERSION_MAJOR_NUM <= 99,
              "the mangled names below spell the namespace as six characters");

#define VORN_STRINGIFY2(x) #x
#define VORN_STRINGIFY(x) VORN_STRINGIFY2(x)
#define V VORN_STRINGIFY(U_ICU_VERSION_MAJOR_NUM)
#define CRYPTO_SONAME "libcrypto.so." VORN_STRINGIFY(OPENSSL_VERSION_MAJOR)

// Every entry point the program's objects call. One missing here is still found: the linker then
// takes it from the libraries, which load at start as before.
#define VORN_DEFERRED_ICU_ENTRIES(X)                                                                             \
    X(0, "_ZN6icu_" V "11Normalizer214getNFCInstanceER10UErrorCode")                                             \
    X(1, "_ZN6icu_" V "11StringPieceC1EPKc")                                                                      \
    X(2, "_ZN6icu_" V "12RegexMatcher10replaceAllERKNS_13UnicodeStringER10UErrorCode")                           \
    X(3, "_ZN6icu_" V "12RegexMatcherD0Ev")                                                                       \
    X(4, "_ZN6icu_" V "12RegexPattern7compileERKNS_13UnicodeStringEjR11UParseErrorR10UErrorCode")                \
    X(5, "_ZN6icu_" V "12RegexPatternD0Ev")                                                                       \
    X(6, "_ZN6icu_" V "13BreakIterator23createCharacterInstanceERKNS_6LocaleER10UErrorCode")                     \
    X(7, "_ZN6icu_" V "13UnicodeString7toLowerERKNS_6LocaleE")                                                    \
    X(8, "_ZN6icu_" V "13UnicodeString7toUpperERKNS_6LocaleE")                                                    \
    X(9, "_ZN6icu_" V "13UnicodeString8fromUTF8ENS_11StringPieceE")                                               \
    X(10, "_ZN6icu_" V "13UnicodeStringC1EOS0_")                                                                  \
    X(11, "_ZN6icu_" V "13UnicodeStringD1Ev")                                                                     \
    X(12, "_ZN6icu_" V "13UnicodeStringaSEOS0_")                                                                  \
    X(13, "_ZN6icu_" V "6Locale7getRootEv")                                                                       \
    X(14, "_ZN6icu_" V "7UMemorydlEPv")                                                                           \
    X(15, "_ZN6icu_" V "8ByteSink15GetAppendBufferEiiPciPi")                                                      \
    X(16, "_ZN6icu_" V "8ByteSink5FlushEv")                                                                       \
    X(17, "_ZN6icu_" V "8ByteSinkD2Ev")                                                                           \
    X(18, "_ZN6icu_" V "8Collator14createInstanceERKNS_6LocaleER10UErrorCode")                                    \
    X(19, "_ZNK6icu_" V "12RegexPattern7matcherERKNS_13UnicodeStringER10UErrorCode")                             \
    X(20, "_ZNK6icu_" V "13UnicodeString6toUTF8ERNS_8ByteSinkE")                                                  \
    X(21, "u_isUWhiteSpace_" V)                                                                                   \
    X(22, "utext_close_" V)                                                                                       \
    X(23, "utext_openUTF8_" V)                                                                                    \
    X(24, "ubrk_open_" V)                                                                                         \
    X(25, "ubrk_close_" V)                                                                                        \
    X(26, "ubrk_following_" V)                                                                                    \
    X(27, "ubrk_setUText_" V)                                                                                     \
    X(28, "u_hasBinaryProperty_" V)                                                                               \
    X(29, "u_getIntPropertyValue_" V)                                                                             \
    X(30, "u_charType_" V)                                                                                        \
    X(31, "u_isalnum_" V)                                                                                         \
    X(32, "_ZN6icu_" V "6LocaleC1EPKcS2_S2_S2_")                                                                  \
    X(33, "_ZN6icu_" V "6LocaleD1Ev")                                                                             \
    X(34, "_ZN6icu_" V "6Locale10getDefaultEv")

// The digest functions of a staged commit's large cells, from the crypto library, after the Unicode ones.
constexpr long firstCryptoEntry = 35;
#define VORN_DEFERRED_CRYPTO_ENTRIES(X)                                                                          \
    X(35, "EVP_DigestInit_ex")                                                                                    \
    X(36, "EVP_DigestUpdate")                                                                                     \
    X(37, "EVP_DigestFinal_ex")                                                                                   \
    X(38, "EVP_MD_CTX_new")                                                                                       \
    X(39, "EVP_MD_CTX_free")                                                                                      \
    X(40, "EVP_sha256")

#define VORN_DEFERRED_ENTRIES(X) VORN_DEFERRED_ICU_ENTRIES(X) VORN_DEFERRED_CRYPTO_ENTRIES(X)

#define VORN_COUNT_ENTRY(index, name) +1
constexpr int entryCount = 0 VORN_DEFERRED_ENTRIES(VORN_COUNT_ENTRY);

#define VORN_ENTRY_NAME(index, name) name,
static const char *const entryNames[entryCount] = {VORN_DEFERRED_ENTRIES(VORN_ENTRY_NAME)};

// Where each entry point jumps once known; null until its first call.
extern "C" {
__attribute__((visibility("hidden"))) void *vornDeferredSlots[entryCount];
__attribute__((visibility("hidden"), used)) void *vornDeferredAddress(long index) noexcept;
}

namespace {

void *opened(const char *name, const char *what)
{
    void *handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "vorndb: cannot load the %s library: %s\n", what, ::dlerror());
        std::abort();
    }
    return handle;
}

} // namespace

void *vornDeferredAddress(long index) noexcept
{
    void *library = nullptr;
    if (index < firstCryptoEntry) {
        // The i18n library brings the common one and the data in as its own dependencies.
        static void *const unicode = opened("libicui18n.so." V, "Unicode");
        library = unicode;
    } else {
        static void *const crypto = opened(CRYPTO_SONAME, "crypto");
        library = crypto;
    }
    void *address = ::dlsym(library, entryNames[index]);
    if (address == nullptr) {
        std::fprintf(stderr, "vorndb: a library lacks %s\n", entryNames[index]);
        std::abort();
    }
    __atomic_store_n(&vornDeferredSlots[index], address, __ATOMIC_RELEASE);
    return address;
}

// An entry point: to its slot when filled, else to the resolver with its index on the stack.
#define VORN_ENTRY_POINT(index, name)                                                                          \
    asm(".text\n"                                                                                              \
        ".globl \"" name "\"\n"                                                                                \
        ".type \"" name "\", @function\n"                                                                      \
        "\"" name "\":\n"                                                                                      \
        "    endbr64\n"                                                                                       \
        "    movq vornDeferredSlots+" #index "*8(%rip), %r11\n"                                             \
        "    testq %r11, %r11\n"                                                                               \
        "    jz 1f\n"                                                                                          \
        "    jmp *%r11\n"                                                                                      \
        "1:  pushq $" #index "\n"                                                                              \
        "    jmp vornDeferredResolve\n"                                                                     \
        ".size \"" name "\", .-\"" name "\"\n");
VORN_DEFERRED_ENTRIES(VORN_ENTRY_POINT)

// Keeps every argument register (integer and vector, and %rax for variadic calls) across the lookup,
// then goes on to the real function as if it had been called directly.
asm(".text\n"
    ".type vornDeferredResolve, @function\n"
    "vornDeferredResolve:\n"
    "    pushq %rdi\n"
    "    pushq %rsi\n"
    "    pushq %rdx\n"
    "    pushq %rcx\n"
    "    pushq %r8\n"
    "    pushq %r9\n"
    "    pushq %rax\n"
    "    subq $136, %rsp\n" // eight vector registers, and the stack aligned to 16 for the call
    "    movdqu %xmm0, 0(%rsp)\n"
    "    movdqu %xmm1, 16(%rsp)\n"
    "    movdqu %xmm2, 32(%rsp)\n"
    "    movdqu %xmm3, 48(%rsp)\n"
    "    movdqu %xmm4, 64(%rsp)\n"
    "    movdqu %xmm5, 80(%rsp)\n"
    "    movdqu %xmm6, 96(%rsp)\n"
    "    movdqu %xmm7, 112(%rsp)\n"
    "    movq 192(%rsp), %rdi\n" // the index pushed by the entry point
    "    call vornDeferredAddress\n"
    "    movq %rax, %r11\n"
    "    movdqu 0(%rsp), %xmm0\n"
    "    movdqu 16(%rsp), %xmm1\n"
    "    movdqu 32(%rsp), %xmm2\n"
    "    movdqu 48(%rsp), %xmm3\n"
    "    movdqu 64(%rsp), %xmm4\n"
    "    movdqu 80(%rsp), %xmm5\n"
    "    movdqu 96(%rsp), %xmm6\n"
    "    movdqu 112(%rsp), %xmm7\n"
    "    addq $136, %rsp\n"
    "    popq %rax\n"
    "    popq %r9\n"
    "    popq %r8\n"
    "    popq %rcx\n"
    "    popq %rdx\n"
    "    popq %rsi\n"
    "    popq %rdi\n"
    "    addq $8, %rsp\n" // the index
    "    jmp *%r11\n"
    ".size vornDeferredResolve, .-vornDeferredResolve\n");

// The run-time type of the library's byte sink, for the program's own sinks derived from it. Nothing
// asks a sink's type at run time, so its name is all it needs to carry.
asm(".section .data.rel.ro, \"aw\"\n"
    ".balign 8\n"
    ".globl _ZTIN6icu_" V "8ByteSinkE\n"
    ".type _ZTIN6icu_" V "8ByteSinkE, @object\n"
    ".size _ZTIN6icu_" V "8ByteSinkE, 16\n"
    "_ZTIN6icu_" V "8ByteSinkE:\n"
    "    .quad _ZTVN10__cxxabiv117__class_type_infoE+16\n"
    "    .quad vornDeferredICUByteSinkName\n"
    ".section .rodata\n"
    "vornDeferredICUByteSinkName:\n"
    "    .string \"N6icu_" V "8ByteSinkE\"\n"
    ".text\n");
