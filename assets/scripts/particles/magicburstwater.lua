-- A hot spot made whole by the water magic: light of its colour wells up
-- over the spot (centre dLocus, size dSize) and rises away. Emits while
-- gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(400)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(dSize))
pVelocity:Init(fRange(Vec2(-20, -90), Vec2(20, -40)))
pScale:Init(fRange(0.5, 1.3))
pColor:Init(Color(0.5, 0.78, 1, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(0.5, 0.78, 1, 1), fFade(pAge, 0, 200, 1, 1200, 0) * dAlpha))
Anim(fExpire(fLess(1200, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(160, seconds * 1000)) end
end
