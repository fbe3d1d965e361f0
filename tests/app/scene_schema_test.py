"""The generated scene schema, under a real JSON Schema validator: every shipped scene file
passes, and each broken scene of the table is refused.

    scene_schema_test.py VELMORA SOURCE_DIR
"""
import glob
import json
import subprocess
import sys

import jsonschema

velmora, source = sys.argv[1], sys.argv[2]
schema = json.loads(subprocess.run([velmora, "schema"], check=True, capture_output=True, text=True).stdout)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
failures = []

for path in sorted(glob.glob(source + "/scenes/**/*.json", recursive=True)):
    with open(path, encoding="utf-8") as f:
        errors = list(validator.iter_errors(json.load(f)))
    if errors:
        failures.append(f"{path}: refused: {errors[0].message[:200]}")


def scene(*components, **object_keys):
    return {"scene": "T", "objects": [{"name": "A", "components": list(components), **object_keys}]}


broken = {
    "misspelt field": scene({"type": "TrackableEventHandler", "targetTyp": "Model"}),
    "text for a number": scene({"type": "TrackableEventHandler", "businessCardDelay": "2"}),
    "unknown enumeration name": scene({"type": "TrackableEventHandler", "targetType": "Modle"}),
    "unknown component type": scene({"type": "TrackableEventHandlr"}),
    "colour channel past 255": scene({"type": "TrackableEventHandler", "greenscreenColour": [0, 300, 0, 255]}),
    "binding without Type.Action": scene({"type": "Button", "onClick": [{"object": "A", "action": "Press"}]}),
    "unknown object key": scene(colour=[1, 1, 1]),
    "object without a name": {"scene": "T", "objects": [{"components": []}]},
    "instance with an unknown key": {"scene": "T", "objects": [{"instance": "x.json", "with": {}}]},
}
for what, document in broken.items():
    if validator.is_valid(document):
        failures.append(f"accepted a scene with a {what}")

# Names and numbers both stay valid for an enumeration.
for value in ("Anim2DBusinessCard", 3):
    if not validator.is_valid(scene({"type": "TrackableEventHandler", "targetType": value})):
        failures.append(f"refused targetType {value!r}")

print("\n".join(failures) if failures else "every shipped scene valid, every broken one refused")
sys.exit(1 if failures else 0)
