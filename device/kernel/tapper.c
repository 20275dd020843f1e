/* A touchscreen inside the test guest: a uinput device as a touchscreen
 * driver makes it (BTN_TOUCH, ABS_X and ABS_Y 0..32767, INPUT_PROP_DIRECT).
 *
 *   tapper [--coords-first] [--button-first] WIDTH HEIGHT COMMAND_FIFO
 *
 * Taps the panel pixel (X, Y) of a WIDTH x HEIGHT panel for each line "tap X
 * Y" read from the FIFO, as one report pressing and one releasing. With
 * --coords-first the coordinates come before BTN_TOUCH, as the s3c2410
 * driver sends them; with --button-first a key-only device (a power button)
 * is made first, so that the touchscreen is not event0. Prints "tapper
 * ready /dev/input/eventN" once the node is there, "tapped X Y" after each
 * tap. */
#include <fcntl.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

static int coords_first = 0;

static void die(const char *what) {
  perror(what);
  exit(1);
}

static void emit(int fd, int type, int code, int value) {
  struct input_event ev;
  memset(&ev, 0, sizeof ev);
  ev.type = type;
  ev.code = code;
  ev.value = value;
  if (write(fd, &ev, sizeof ev) != (ssize_t)sizeof ev) die("uinput write");
}

/* Makes the device and waits for its event node; returns the node's name. */
static int make_device(int absolute, char *node, size_t node_size) {
  int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
  if (fd < 0) die("/dev/uinput");
  struct uinput_user_dev dev;
  memset(&dev, 0, sizeof dev);
  dev.id.bustype = BUS_VIRTUAL;
  if (absolute) {
    strcpy(dev.name, "selvaro test touchscreen");
    ioctl(fd, UI_SET_EVBIT, EV_KEY);
    ioctl(fd, UI_SET_KEYBIT, BTN_TOUCH);
    ioctl(fd, UI_SET_EVBIT, EV_ABS);
    ioctl(fd, UI_SET_ABSBIT, ABS_X);
    ioctl(fd, UI_SET_ABSBIT, ABS_Y);
    ioctl(fd, UI_SET_PROPBIT, INPUT_PROP_DIRECT);
    dev.absmax[ABS_X] = 32767;
    dev.absmax[ABS_Y] = 32767;
  } else {
    strcpy(dev.name, "selvaro test power button");
    ioctl(fd, UI_SET_EVBIT, EV_KEY);
    ioctl(fd, UI_SET_KEYBIT, KEY_POWER);
  }
  if (write(fd, &dev, sizeof dev) != (ssize_t)sizeof dev) die("uinput setup");
  if (ioctl(fd, UI_DEV_CREATE) < 0) die("UI_DEV_CREATE");
  char sysname[64] = "";
  if (ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) die("UI_GET_SYSNAME");
  char dir[128];
  snprintf(dir, sizeof dir, "/sys/devices/virtual/input/%s", sysname);
  /* The node shows up once devtmpfs has made it. */
  for (;;) {
    DIR *d = opendir(dir);
    struct dirent *e;
    node[0] = 0;
    while (d && (e = readdir(d)) != NULL) {
      if (strncmp(e->d_name, "event", 5) == 0) snprintf(node, node_size, "/dev/input/%s", e->d_name);
    }
    if (d) closedir(d);
    struct stat st;
    if (node[0] && stat(node, &st) == 0) return fd;
    usleep(10000);
  }
}

/* The raw value whose pixel, truncated, is p on an axis of n pixels. */
static int raw_of(int p, int n) { return (int)(((long long)p * 32767 + (n - 2)) / (n - 1)); }

int main(int argc, char **argv) {
  int button_first = 0;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--coords-first") == 0) coords_first = 1;
    else if (strcmp(argv[i], "--button-first") == 0) button_first = 1;
  }
  if (argc - i != 3) {
    fprintf(stderr, "usage: tapper [--coords-first] [--button-first] WIDTH HEIGHT FIFO\n");
    return 2;
  }
  int w = atoi(argv[i]), h = atoi(argv[i + 1]);
  char node[300];
  if (button_first) make_device(0, node, sizeof node);
  int fd = make_device(1, node, sizeof node);
  printf("tapper ready %s\n", node);
  fflush(stdout);
  for (;;) {
    FILE *f = fopen(argv[i + 2], "r");
    if (!f) die(argv[i + 2]);
    char line[128];
    while (fgets(line, sizeof line, f)) {
      int x, y;
      if (sscanf(line, "tap %d %d", &x, &y) != 2) continue;
      if (!coords_first) emit(fd, EV_KEY, BTN_TOUCH, 1);
      emit(fd, EV_ABS, ABS_X, raw_of(x, w));
      emit(fd, EV_ABS, ABS_Y, raw_of(y, h));
      if (coords_first) emit(fd, EV_KEY, BTN_TOUCH, 1);
      emit(fd, EV_SYN, SYN_REPORT, 0);
      emit(fd, EV_KEY, BTN_TOUCH, 0);
      emit(fd, EV_SYN, SYN_REPORT, 0);
      printf("tapped %d %d\n", x, y);
      fflush(stdout);
    }
    fclose(f);
  }
}
