/* A logging or digital-mode program's rig control, in C through hamlib's
 * library and its NET rigctl backend: frequency, mode, PTT, split and VFO
 * read every 200 ms, the frequency set every 10 s, with the library's cache
 * off so that every read goes to the server.
 *
 *   zarrikon_hamlib_poll HOST:PORT SECONDS
 *   zarrikon_hamlib_poll HOST:PORT ranges
 *
 * Prints "polls P requests R errors E timeouts T sets S worst_ms W" and exits
 * 0 when no request failed, 1 otherwise (each failure is told on stderr), 2
 * when the rig does not open. A set is a failure unless the next read gives
 * the frequency set. With "ranges" it prints what the library read of the
 * server's state dump instead: "tx LOW HIGH" for each transmit range, in
 * hertz. */
#include <hamlib/rig.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static long requests, errors, timeouts;
static double worstMs;

/* Counts one request's outcome and its time. */
static int check(const char* what, int status, double startMs) {
  const double ms = nowMs() - startMs;
  ++requests;
  if (ms > worstMs) worstMs = ms;
  if (status != RIG_OK) {
    ++errors;
    if (status == -RIG_ETIMEOUT) ++timeouts;
    fprintf(stderr, "%s: %s\n", what, rigerror(status));
  }
  return status == RIG_OK;
}

int main(int argc, char* argv[]) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s HOST:PORT SECONDS\n", argv[0]);
    return 2;
  }
  const double seconds = atof(argv[2]);
  rig_set_debug(RIG_DEBUG_NONE);
  RIG* rig = rig_init(RIG_MODEL_NETRIGCTL);
  if (rig == NULL) return 2;
  rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), argv[1]);
  const int opened = rig_open(rig);
  if (opened != RIG_OK) {
    fprintf(stderr, "rig_open: %s\n", rigerror(opened));
    return 2;
  }
  rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
  if (strcmp(argv[2], "ranges") == 0) {
#ifdef STATE
    const struct rig_state* rs = STATE(rig);
#else
    const struct rig_state* rs = &rig->state;
#endif
    for (int i = 0; i < HAMLIB_FRQRANGESIZ && !RIG_IS_FRNG_END(rs->tx_range_list[i]); ++i) {
      printf("tx %.0f %.0f\n", rs->tx_range_list[i].startf, rs->tx_range_list[i].endf);
    }
    rig_close(rig);
    rig_cleanup(rig);
    return 0;
  }

  const freq_t setFrequencies[2] = {14060000.0, 14070000.0};
  long polls = 0, sets = 0;
  const double startMs = nowMs();
  double nextSetMs = startMs;
  double nextPollMs = startMs;
  while (nowMs() - startMs < seconds * 1000.0) {
    double t = nowMs();
    if (t >= nextSetMs) {
      const freq_t wanted = setFrequencies[sets % 2];
      if (check("set_freq", rig_set_freq(rig, RIG_VFO_CURR, wanted), t)) {
        freq_t read = 0;
        t = nowMs();
        if (check("get_freq after set", rig_get_freq(rig, RIG_VFO_CURR, &read), t) &&
            read != wanted) {
          ++errors;
          fprintf(stderr, "get_freq after set: %.0f, not %.0f\n", read, wanted);
        }
      }
      ++sets;
      nextSetMs += 10000.0;
    }
    freq_t freq;
    rmode_t mode;
    pbwidth_t width;
    ptt_t ptt;
    split_t split;
    vfo_t txVfo;
    vfo_t vfo;
    t = nowMs();
    check("get_freq", rig_get_freq(rig, RIG_VFO_CURR, &freq), t);
    t = nowMs();
    check("get_mode", rig_get_mode(rig, RIG_VFO_CURR, &mode, &width), t);
    t = nowMs();
    check("get_ptt", rig_get_ptt(rig, RIG_VFO_CURR, &ptt), t);
    t = nowMs();
    check("get_split_vfo", rig_get_split_vfo(rig, RIG_VFO_CURR, &split, &txVfo), t);
    t = nowMs();
    check("get_vfo", rig_get_vfo(rig, &vfo), t);
    ++polls;
    nextPollMs += 200.0;
    const double wait = nextPollMs - nowMs();
    if (wait > 0) {
      const long ns = (long)(wait * 1e6);
      struct timespec pause = {ns / 1000000000L, ns % 1000000000L};
      nanosleep(&pause, NULL);
    }
  }
  rig_close(rig);
  rig_cleanup(rig);
  printf("polls %ld requests %ld errors %ld timeouts %ld sets %ld worst_ms %.1f\n", polls,
         requests, errors, timeouts, sets, worstMs);
  return errors == 0 ? 0 : 1;
}
