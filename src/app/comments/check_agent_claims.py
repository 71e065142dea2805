#!/usr/bin/env python3
"""An agent's issues after a save and a reopen, as the review history holds them.

Usage: check_agent_claims.py REVIEW_DIR SAVED_MODEL MADE_JSON CLAIMED_JSON

MADE_JSON is what the agent printed when it made the issues (each issue's id
and element, the ids of the issues on the element it deleted before the save,
and the model key); CLAIMED_JSON what it printed after the claims (a token per
claimed issue, the refusal of a deleted element's issue, the model key).

The history is the one of REVIEW_DIR whose model key the claims were made
under, read with json alone. Every issue keeps the element it was anchored
to; every issue whose element is still there follows the saved bytes (its
source is their SHA-256) and is being processed; an issue whose element was
deleted stays queued, its claim refused. Each claim's token is nowhere in
the file, only its SHA-256, at the version the issue has now.
"""

import glob
import hashlib
import json
import os
import sys


def history_of(folder, model_id):
    for path in glob.glob(os.path.join(folder, "*.json")):
        with open(path, encoding="utf-8") as f:
            db = json.load(f)
        if db.get("model_id") == model_id:
            return path, db
    raise SystemExit("no review history in %s for %s" % (folder, model_id))


def main():
    folder, saved, made, claimed = sys.argv[1], sys.argv[2], json.loads(sys.argv[3]), json.loads(sys.argv[4])
    path, db = history_of(folder, claimed["model_id"])
    with open(saved, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    issues = {i["id"]: i for i in db["issues"]}
    deleted = set(made["deleted"])
    for entry in made["issues"]:
        issue = issues[entry["id"]]
        assert [e["id"] for e in issue["anchor"]["elements"]] == [entry["element"]], issue["anchor"]
        if entry["id"] in deleted:
            assert issue["status"] == "queued", issue
        else:
            assert issue["source_id"] == digest, (entry, issue["source_id"], digest)
            assert issue["status"] == "processing", issue["status"]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    claims = db["protected_claims"]
    for entry in claimed["tokens"]:
        assert entry["token"] not in text, "a claim token is written in the history"
        claim = claims[str(entry["id"])]
        assert claim["digest"] == list(hashlib.sha256(entry["token"].encode()).digest()), entry
        assert claim["version"] == issues[entry["id"]]["version"], (claim, issues[entry["id"]])
    assert len(claimed["tokens"]) == len(made["issues"]) - len(deleted)
    # An issue whose element went keeps the source it was made against.
    stale = "The model source changed. Capture the anchor again before applying this issue."
    assert claimed["refusal"] == (stale if deleted else None), claimed["refusal"]
    if deleted:
        print("%d claims whose digests the history keeps; the deleted element's %d issues refused: %s"
              % (len(claimed["tokens"]), len(deleted), claimed["refusal"]))
    else:
        print("%d claims whose digests the history keeps; no element deleted: %s"
              % (len(claimed["tokens"]), made.get("undeletable")))


if __name__ == "__main__":
    main()
