// A library the leak check's test loads at run time: a thread-local variable of its own, for which
// the C library allocates a small block in each thread that first uses it.
thread_local long kestrundoTlsValue;

extern "C" __attribute__((visibility("default"))) long* kestrundo_touch_tls()
{
    kestrundoTlsValue = 1;
    return &kestrundoTlsValue;
}
