"""Threads: callbacks on the thread that caused them, two threads on one clip
space, a close that waits for the calls under way, and the GIL let go."""
import threading
import time

import reelbin


def run_threads(*targets):
    errors = []

    def guarded(target):
        def run():
            try:
                target()
            except BaseException as error:  # reported by the main thread
                errors.append(error)
        return run

    threads = [threading.Thread(target=guarded(target)) for target in targets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    assert not any(thread.is_alive() for thread in threads)
    return errors


def test_a_callback_runs_on_the_thread_whose_call_caused_it(space):
    seen = []
    space.on_add = lambda clip: seen.append(("add", clip.name, threading.get_ident()))
    space.on_delete = lambda clip: seen.append(("delete", clip.name, threading.get_ident()))
    worker = {}

    def work():
        worker["id"] = threading.get_ident()
        space.add("NEWS", "/media/news.mxf", 0, 10)
        space.delete("NEWS")

    assert run_threads(work) == []
    assert seen == [("add", "NEWS", worker["id"]), ("delete", "NEWS", worker["id"])]
    assert worker["id"] != threading.get_ident()


def test_two_threads_add_while_a_third_walks_and_reads(space):
    added = {0: [], 1: []}
    walks = []
    stop = threading.Event()
    reads = []
    space.on_add = lambda clip: reads.append(clip.name in space)   # asked before the clip is stored

    def adder(which):
        def run():
            for i in range(300):
                added[which].append(space.add(f"T{which}{i:05d}", f"/media/{which}/{i}.mxf", 0, 10 + i).name)
        return run

    def walker():
        while not stop.is_set():
            names = [clip.name for clip in space]
            walks.append(names == sorted(names) and len(set(names)) == len(names) and len(space) >= len(names))

    walking = threading.Thread(target=walker)
    walking.start()
    try:
        assert run_threads(adder(0), adder(1)) == []
    finally:
        stop.set()
        walking.join(60)
    names = [clip.name for clip in space]
    assert sorted(added[0] + added[1]) == names and len(names) == 600
    assert walks and all(walks)
    assert reads == [False] * 600


def test_close_waits_for_other_threads_and_then_refuses_them():
    space = reelbin.ClipSpace()
    started, outcome = threading.Event(), []

    def slow_add(clip):
        started.set()
        time.sleep(0.2)

    space.on_add = slow_add

    def keep_adding():
        try:
            for i in range(10_000):
                space.add(f"C{i:05d}", "/media/c.mxf", 0, 10)
        except reelbin.ReelbinError as error:
            outcome.append(error.name)

    thread = threading.Thread(target=keep_adding)
    thread.start()
    assert started.wait(10)
    space.close()   # while the first add sleeps in its callback
    thread.join(30)
    assert outcome == ["RBN_E_NULL_HANDLE"] and space.closed


def test_calls_let_the_gil_go():
    # Emptying a clip space pauses a millisecond per clip inside the library
    # (where a delete callback is set: without one, close empties it at once).
    space = reelbin.ClipSpace(on_delete=lambda clip: None)
    for i in range(300):
        space.add(f"C{i:05d}", "/media/c.mxf", 0, 10)
    closing = threading.Thread(target=space.close)
    turns = 0
    closing.start()
    while closing.is_alive():
        turns += 1
        time.sleep(0)
    closing.join()
    assert turns > 100


def test_a_callback_that_reads_does_not_deadlock_with_a_walk(space):
    for i in range(200):
        space.add(f"C{i:05d}", "/media/c.mxf", 0, 10)
    results = []

    def count_in_callback(clip):
        try:
            results.append(len(space))
        except reelbin.ReelbinError as error:   # the other thread holds the walk
            results.append(error.name)

    space.on_add = count_in_callback
    stop = threading.Event()

    def walker():
        while not stop.is_set():
            list(space)

    walking = threading.Thread(target=walker)
    walking.start()
    try:
        for i in range(50):
            space.add(f"D{i:05d}", "/media/d.mxf", 0, 10)
    finally:
        stop.set()
        walking.join(60)
    assert not walking.is_alive() and len(results) == 50
    assert all(result == "RBN_FAILED" or 200 <= result < 250 for result in results)


def test_threads_that_look_clips_up_each_get_their_own(space):
    # Each thread reads through buffers of its own while the others' calls are under way.
    clips = {f"L{i:04d}": (f"/media/{i}-{'x' * (i % 50)}.mxf", i, i + 1 + i % 7) for i in range(400)}
    for name, (file, src_in, src_out) in clips.items():
        space.add(name, file, src_in, src_out, user1=src_in)
    wrong = []

    def reader(names, how):
        def run():
            for _ in range(5):
                for name in names:
                    clip = how(name)
                    file, src_in, src_out = clips[name]
                    if (clip.name, clip.file, clip.src_in, clip.src_out, clip.user1) != (name, file, src_in, src_out,
                                                                                      src_in):
                        wrong.append((name, clip))
        return run

    names = sorted(clips)
    assert run_threads(reader(names[0::3], space.find), reader(names[1::3], space.lookup),
                       reader(names[2::3], space.__getitem__), reader(names[::-1], space.lookup),
                       reader(names, space.find)) == []
    assert wrong == []
