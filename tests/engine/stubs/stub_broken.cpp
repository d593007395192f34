// Makes an engine build that the loader refuses under RTLD_NOW: a function it needs exists nowhere.
extern "C" int velmo_stub_unresolved_dependency();

extern "C" __attribute__((visibility("default"))) int velmo_stub_needs_dependency() {
    return velmo_stub_unresolved_dependency();
}
