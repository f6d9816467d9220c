// A stripped plug-in for the stack tracer: the function between its entry and the caller's
// callback has no name anywhere (no export, no symbol table), only its unwind record.
namespace {

volatile int Sink = 0;

[[gnu::noinline]] int NamelessStep(void (*callback)(), int x)
{
    callback();
    Sink = Sink + x;
    return Sink;
}

} // namespace

extern "C" [[gnu::noinline, gnu::visibility("default")]] int VostStrippedPluginCall(void (*callback)(), int x)
{
    const int result = NamelessStep(callback, x);
    Sink = Sink + 1;
    return result;
}
