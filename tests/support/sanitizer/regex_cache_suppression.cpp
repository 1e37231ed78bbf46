// Boost.Regex hands every match a block from a process-wide cache of memory
// blocks. The cache is lock-free on std::atomic, but it is compiled into the
// Boost shared library, which ThreadSanitizer does not instrument, so two
// threads reusing one block look like a race on the block's contents. These
// suppressions cover only the frames that fill the block's saved states and
// the repeat counters kept among them; the text and the compiled expression
// a match reads stay checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:boost::re_detail_*::saved_\n"
         "race:boost::re_detail_*::save_state_init\n"
         "race:boost::re_detail_*::repeater_count\n";
}
#endif
