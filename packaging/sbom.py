# SPDX-FileCopyrightText: 2026 num_comps developers
# SPDX-License-Identifier: MIT
"""The CycloneDX SBOM: num_comps, the distribution, and the source
packages whose code the binary holds."""
import datetime
import json
import uuid

from common import CONTACT_EMAIL, CONTACT_NAME, LICENCE, NAME
from declare import and_terms
from dpkg import purl


def sbom(version, binary_sha256, declared, distro, timestamp):
    """CycloneDX 1.6: num_comps as shipped, the distribution, and each
    source package the binary holds code of, with a component for each
    library file and that file's reviewed licence. Its serial number is
    made from its content, so one build gives one document."""
    namespace, os_ref = distro["purl_namespace"], f"os:{distro['id']}-{distro['version_id']}"
    sources = {}
    for r in declared:
        sources.setdefault(purl(namespace, r["source"], r["source_version"], "source",
                                os_ref[3:]), []).append(r)
    doc = {
        "bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1,
        "metadata": {
            "timestamp": datetime.datetime.fromtimestamp(timestamp, datetime.timezone.utc)
                                          .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "tools": {"components": [{"type": "application", "name": "num_comps packaging",
                                      "version": version}]},
            "supplier": {"name": CONTACT_NAME, "contact": [{"email": CONTACT_EMAIL}]},
            "component": {"type": "application", "bom-ref": NAME, "name": NAME, "version": version,
                          "supplier": {"name": CONTACT_NAME},
                          "licenses": [{"expression": LICENCE, "acknowledgement": "declared"}],
                          "hashes": [{"alg": "SHA-256", "content": binary_sha256}]}},
        "components": [{"type": "operating-system", "bom-ref": os_ref, "name": distro["id"],
                        "version": distro["version_id"]}],
        "dependencies": []}
    for ref, records in sources.items():
        doc["components"].append({
            "type": "library", "bom-ref": ref, "name": records[0]["source"],
            "version": records[0]["source_version"], "purl": ref,
            "licenses": [{"expression": and_terms(r["spdx"] for r in records),
                          "acknowledgement": "concluded"}],
            "components": [{
                "type": "library", "name": r["library"],
                "licenses": [{"expression": r["spdx"], "acknowledgement": "concluded"}],
                "properties": [{"name": "num_comps:file", "value": r["file"]},
                               {"name": "num_comps:package", "value": r["package"]},
                               {"name": "num_comps:members", "value": str(len(r["members"]))}]}
                for r in records]})
    for root in (NAME, os_ref):
        doc["dependencies"].append({"ref": root, "dependsOn": list(sources)})
    doc["dependencies"] += [{"ref": ref, "dependsOn": []} for ref in sources]
    body = json.dumps(doc, indent=2, sort_keys=True)
    doc["serialNumber"] = f"urn:uuid:{uuid.uuid5(uuid.NAMESPACE_URL, body)}"
    return json.dumps(doc, indent=2, sort_keys=True) + "\n"
