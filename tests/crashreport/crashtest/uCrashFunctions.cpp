// The failures of crashtest. No inlining, so that each shows as its own frame; the MARK comment
// sits on the line that fails.
#include "uCrashFunctions.h"

#include "core/uGeneral.h"
#include "crashreport/logic/VostTypes.h"

#include <alloca.h>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace CrashFunctions {

namespace {
volatile int* volatile NullPointer = nullptr;
volatile int Zero = 0;
volatile int Sink = 0;
} // namespace

__attribute__((noinline)) void NullRead()
{
    Sink = *NullPointer; // MARK: null-read
    Sink = Sink + 1;
}

__attribute__((noinline)) void NullWrite()
{
    *NullPointer = 42; // MARK: null-write
    Sink = Sink + 1;
}

__attribute__((noinline)) void DivideByZero()
{
    Sink = Sink / Zero; // MARK: div-zero
    Sink = Sink + 1;
}

__attribute__((noinline)) void Abort()
{
    std::abort(); // MARK: abort
}

__attribute__((noinline)) void Terminate()
{
    std::terminate(); // MARK: terminate
}

// Each level writes a local above the stack pointer first: the guard area mostly faults there,
// not at the call below it.
__attribute__((noinline)) void StackOverflow()
{
    volatile char buffer[2048];
    buffer[64] = char(Sink);
    // Sink never goes negative; the test keeps the compiler from calling the recursion endless.
    if (Sink >= 0)
        StackOverflow(); // MARK: stack-overflow
    Sink = Sink + buffer[64];
}

namespace {
volatile size_t LocalsSize = 3000;

__attribute__((noinline)) void Dispatch(void (*f)())
{
    f();
    Sink = Sink + 1;
}
__attribute__((noinline)) void Leaf() { Sink = Sink + 1; }
__attribute__((noinline)) void Ended4() { Dispatch(Leaf); Sink = Sink + 1; }
__attribute__((noinline)) void Ended3() { Ended4(); Sink = Sink + 1; }
__attribute__((noinline)) void Ended2() { Ended3(); Sink = Sink + 1; }
__attribute__((noinline)) void Ended1() { Ended2(); Sink = Sink + 1; }

// A recursion whose locals are never written: each level's frame keeps what calls before it
// left in that memory.
__attribute__((noinline)) void OverflowOverLeftovers(int depth)
{
    char* locals = static_cast<char*>(alloca(LocalsSize));
    locals[0] = char(depth);
    if (Sink >= 0)
        OverflowOverLeftovers(depth + 1); // MARK: overflow-leftovers
    Sink = Sink + locals[0];
}
void (*volatile OverflowStart)(int) = OverflowOverLeftovers;
} // namespace

__attribute__((noinline)) void StackOverflowOverEndedCalls()
{
    // Calls that end, leaving their return addresses below this frame: into Ended1 ... Ended4 and
    // after both calls through a pointer. The recursion's first frame lies over them.
    Dispatch(Ended1);
    OverflowStart(0);
    Sink = Sink + 1;
}

__attribute__((noinline)) void ThrowRuntimeError(const char* message)
{
    throw std::runtime_error(message); // MARK: throw
}

__attribute__((noinline)) void ThrowUserError()
{
    throw EUserError(QStringLiteral("The file name is missing")); // MARK: user-error
}

__attribute__((noinline)) void ThrowAbort()
{
    throw EAbort(); // MARK: eabort
}

__attribute__((noinline)) void CrashInHandler()
{
    Sink = *NullPointer; // MARK: handler-crash
    Sink = Sink + 1;
}

} // namespace CrashFunctions
