#!/usr/bin/python3
"""Writes fuzz/corpus/store: a small valid store made by learnsched-lab (its
pages made 512 bytes long, so that the fuzzer's mutations reach every table),
with an external solver's runs added, and copies of it broken as someone
editing it by hand would break it; a store of the first version; files that
are not stores.

    fuzz/make_store_corpus.py LEARNSCHED_LAB [OUT_DIR]
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

lab = os.path.abspath(sys.argv[1])
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "corpus", "store")
os.makedirs(out, exist_ok=True)
work = tempfile.mkdtemp()

DESIGN = """[experiment]
name = "corpus"
seed = 77
replications = 2

[[instances]]
count = 1
n = 6
preset = 1
seed = 5

[[instances]]
count = 1
n = 7
preset = 2
seed = 6

[parameters]
los = [50, 60]
prodzicielska = [10]
lpokolen = [2]
"""
I0, I1 = "s5-n6-p1-01", "s6-n7-p2-01"
with open(os.path.join(work, "e.toml"), "w") as f:
    f.write(DESIGN)
subprocess.run([lab, "run", "e.toml", "--db", "base.sqlite", "--quiet"], cwd=work, check=True)
base = os.path.join(work, "base.sqlite")
db = sqlite3.connect(base)
# An external solver with a timed-out run and a finished one with its trace.
db.executescript(f"""
INSERT INTO configurations (ordinal, id, solver, command, time_limit, parameters)
  VALUES (2, 'tabu', 'tabu', '/bin/false --quiet', 1.0, '--tenure 5');
INSERT INTO runs (instance, config, replicate, seed, time_s, solver, status, exit_code, cpu_s, stderr_tail)
  VALUES ('{I0}', 'tabu', 0, 11, 1.0, 'tabu', 'timeout', -9, 0.5, 'zabity');
INSERT INTO runs (instance, config, replicate, seed, time_s, solver, status, cmax, rpd, claimed_cmax, exit_code, cpu_s,
                  "order")
  SELECT '{I1}', 'tabu', 0, 12, 0.5, 'tabu', 'ok', optimum, 0.0, optimum, 0, 0.4, optimum_order
  FROM instances WHERE id = '{I1}';
INSERT INTO solver_traces SELECT '{I1}', 'tabu', 0, 0, 0.25, optimum * 1.5 FROM instances WHERE id = '{I1}';
INSERT INTO solver_traces SELECT '{I1}', 'tabu', 0, 1, 0.5, optimum FROM instances WHERE id = '{I1}';
""")
db.commit()
db.execute("PRAGMA page_size = 512")
db.execute("VACUUM")
db.close()


def mutated(name, sql):
    path = os.path.join(out, name)
    shutil.copy(base, path)
    c = sqlite3.connect(path)
    c.execute("PRAGMA foreign_keys = OFF")
    c.executescript(sql)
    c.commit()
    c.execute("VACUUM")
    c.close()


def rename(expression):
    return "".join(f"UPDATE {t} SET {c} = {expression} WHERE {c} = '{I0}';"
                   for t, c in [("instances", "id"), ("jobs", "instance"), ("runs", "instance"),
                                ("traces", "instance"), ("solver_traces", "instance")])


first = f"instance = '{I0}' AND config = 'c1' AND replicate = 0"
mutated("valid", "")
mutated("job_index_past_n", f"UPDATE jobs SET job = 6 WHERE instance = '{I0}' AND job = 5")
mutated("job_index_minus_one", f"UPDATE jobs SET job = -1 WHERE instance = '{I0}' AND job = 0")
mutated("job_missing", f"DELETE FROM jobs WHERE instance = '{I1}' AND job = 3")
mutated("replicate_minus_one", f"UPDATE runs SET replicate = -1 WHERE {first}")
mutated("replicate_5000000", f"UPDATE runs SET replicate = 5000000 WHERE {first}")
mutated("instance_row_missing", f"DELETE FROM instances WHERE id = '{I1}'")
mutated("instance_and_jobs_missing", f"DELETE FROM instances WHERE id = '{I0}'; DELETE FROM jobs WHERE instance = '{I0}'")
mutated("generation_minus_one", f"UPDATE traces SET generation = -1 WHERE {first} AND generation = 0")
mutated("generation_5000000", f"UPDATE traces SET generation = 5000000 WHERE {first} AND generation = 2")
mutated("generation_gap", f"UPDATE runs SET lpokolen = 2147483647 WHERE {first};"
                          f"UPDATE traces SET generation = 2147483647 WHERE {first} AND generation = 2")
mutated("n_1121848256", f"UPDATE instances SET n = 1121848256 WHERE id = '{I1}'")
mutated("id_path_nul", rename("'../../../../tmp/evil.sh' || char(0) || 'x'"))
mutated("id_line_break", rename("'a' || char(10) || 'touch PWNED'"))
mutated("source_line_breaks", f"UPDATE instances SET source = 'x' || char(10) || 'touch PWNED' WHERE id = '{I0}'")
mutated("order_not_permutation", f"UPDATE runs SET \"order\" = '0 1 2 3 4 4' WHERE {first}")
mutated("optimum_order_not_permutation", f"UPDATE instances SET optimum_order = '0 1 2 3 4 9' WHERE id = '{I0}'")
mutated("status_unknown", f"UPDATE runs SET status = 'done' WHERE instance = '{I1}' AND config = 'tabu'")
mutated("cmax_infinite", f"UPDATE runs SET ga_cmax = 1e999 WHERE {first}")
mutated("cmax_text", f"UPDATE runs SET ga_cmax = 'x' WHERE {first}")
mutated("population_huge", "UPDATE configurations SET los = 2000000000 WHERE id = 'c2'")
mutated("command_not_quoted", "UPDATE configurations SET command = 'a;b' WHERE id = 'tabu'")
mutated("time_point_of_a_builtin_run", f"INSERT INTO solver_traces VALUES ('{I0}', 'c1', 0, 0, 1.0, 5.0)")
mutated("experiment_twice", "PRAGMA ignore_check_constraints = ON; INSERT INTO experiment (id, name, fingerprint, master_seed, replications, file_path, "
                            "file_text) SELECT 2, name, fingerprint, master_seed, replications, file_path, file_text "
                            "FROM experiment")
mutated("newer_schema", "PRAGMA user_version = 3")
mutated("other_application_id", "PRAGMA application_id = 305419896")
mutated("tables_dropped", "DROP TABLE traces")

# The first version: no application id, no schema version, fewer columns.
v1 = os.path.join(out, "first_version")
if os.path.exists(v1):
    os.remove(v1)
c = sqlite3.connect(v1)
c.execute("PRAGMA page_size = 512")
c.executescript(f"""
CREATE TABLE experiment (id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, fingerprint TEXT NOT NULL,
  master_seed INTEGER NOT NULL, replications INTEGER NOT NULL, file_path TEXT NOT NULL, file_text TEXT NOT NULL,
  created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')));
CREATE TABLE instances (ordinal INTEGER NOT NULL UNIQUE, id TEXT PRIMARY KEY, source TEXT NOT NULL,
  n INTEGER NOT NULL, optimum REAL, optimum_order TEXT);
CREATE TABLE jobs (instance TEXT NOT NULL REFERENCES instances(id), job INTEGER NOT NULL,
  a REAL NOT NULL, b REAL NOT NULL, e INTEGER NOT NULL, L REAL NOT NULL, PRIMARY KEY (instance, job));
CREATE TABLE configurations (ordinal INTEGER NOT NULL UNIQUE, id TEXT PRIMARY KEY, los INTEGER NOT NULL,
  lpokolen INTEGER NOT NULL, prodzicielska INTEGER NOT NULL, pmx1 INTEGER, pmutacji INTEGER NOT NULL);
CREATE TABLE runs (instance TEXT NOT NULL REFERENCES instances(id), config TEXT NOT NULL REFERENCES configurations(id),
  replicate INTEGER NOT NULL, seed INTEGER NOT NULL, los INTEGER NOT NULL, lpokolen INTEGER NOT NULL,
  prodzicielska INTEGER NOT NULL, pmx1 INTEGER NOT NULL, pmx2 INTEGER NOT NULL, pmutacji INTEGER NOT NULL,
  heuristic_cmax REAL NOT NULL, ga_cmax REAL NOT NULL, hybrid_cmax REAL NOT NULL, heuristic_order TEXT NOT NULL,
  ga_order TEXT NOT NULL, hybrid_order TEXT NOT NULL, time_s REAL NOT NULL,
  PRIMARY KEY (instance, config, replicate)) WITHOUT ROWID;
CREATE TABLE traces (instance TEXT NOT NULL, config TEXT NOT NULL, replicate INTEGER NOT NULL,
  generation INTEGER NOT NULL, best REAL NOT NULL, mean REAL NOT NULL, worst REAL NOT NULL,
  PRIMARY KEY (instance, config, replicate, generation)) WITHOUT ROWID;
ATTACH '{base}' AS p;
INSERT INTO experiment SELECT id, name, fingerprint, master_seed, replications, file_path, file_text, created
  FROM p.experiment;
INSERT INTO instances SELECT * FROM p.instances;
INSERT INTO jobs SELECT * FROM p.jobs;
INSERT INTO configurations SELECT ordinal, id, los, lpokolen, prodzicielska, pmx1, pmutacji FROM p.configurations
  WHERE solver = 'genetic';
INSERT INTO runs SELECT instance, config, replicate, seed, los, lpokolen, prodzicielska, pmx1, pmx2, pmutacji,
  heuristic_cmax, ga_cmax, hybrid_cmax, heuristic_order, ga_order, hybrid_order, time_s FROM p.runs
  WHERE solver = 'genetic';
INSERT INTO traces SELECT * FROM p.traces;
""")
c.commit()
c.execute("DETACH p")
c.close()

# Files that are not stores.
c = sqlite3.connect(os.path.join(out, "other_program"))
c.executescript("CREATE TABLE IF NOT EXISTS mine (x); INSERT INTO mine VALUES (1);")
c.commit()
c.close()
open(os.path.join(out, "empty"), "wb").close()
with open(os.path.join(out, "not_sqlite"), "w") as f:
    f.write("instance,config\ns1,c1\n")
shutil.rmtree(work)
