/* Appends its own start time (seconds since the epoch, CLOCK_REALTIME, with
 * nanoseconds) to the file named by its argument, then exits. */
#include <stdio.h>
#include <time.h>

int main(int argc, char **argv)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (argc < 2)
        return 2;
    FILE *f = fopen(argv[1], "a");
    if (!f)
        return 1;
    fprintf(f, "%lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
    fclose(f);
    return 0;
}
